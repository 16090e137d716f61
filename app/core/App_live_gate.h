#pragma once

// True while live data flow into the tree: the running visualisation daemon
// exists and reports itself live (the live daemon once a device daemon has
// finished its initial read; the replay daemon once its recording is open).
// Windows refresh their live displays on dcLiveData only then. Window thread.
bool visDaemonIsLive();
