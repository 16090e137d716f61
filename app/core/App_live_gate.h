#pragma once

// True while live data flow into the tree: the running visualisation daemon
// exists and reports itself live (the live daemon once a device daemon has
// finished its initial read; the replay daemon once its recording is open).
// Windows refresh their live displays on dcLiveData only then. Window thread.
bool visDaemonIsLive();

// True while a controller is connected: the device daemon exists and has
// finished its initial read. Only then does a window store a command for the
// controller, so that none waits in the tree for a later connection (and
// perhaps another controller). Window thread.
bool deviceIsConnected();
