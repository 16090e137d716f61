#include "app/App_shutdown_writes.h"

#include "app/core/App_shutdown_flush.h"

void finishWritesBeforeShutdown() { flushPendingWrites(); }
