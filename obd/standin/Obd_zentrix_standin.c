/*
 * Stand-in for the OBD module's driver library: it talks to no module, records
 * every call and answers as the test control (Obd_zentrix_standin_control.h)
 * tells it. Built twice: complete, and without Zentrix_Reset
 * (ZENTRIX_STANDIN_WITHOUT_RESET) to show that a library lacking an entry
 * point is refused.
 *
 * Plain C with no C++ run-time, so that the library can really be unloaded.
 */
#define _GNU_SOURCE

#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "obd/standin/Obd_zentrix_standin_control.h"

/* Each entry point takes the one lock and notes its arguments in a fixed array of call records;
   only Zentrix_Init and Zentrix_Update vary their answer with the control functions' instructions.
   Those two also drain the report queue into the callback they were given. A successful Init
   leaves its handle, callback and context behind for the send functions to use until a free or a
   reset clears them. All this state is static, so everyone who opens the same library object
   shares it, and a test has to give its instructions before the call they are meant for. */
#define REPORT_TEXT_SIZE 256

/* Texts are copied in, so the caller's strings may go away once a report is queued. textNull is
   kept beside them because a null text is stored as an empty one and could not be told apart
   later. */
typedef struct QueuedReport {
    int32_t type;
    int isText;
    char text[3][REPORT_TEXT_SIZE];
    int textNull[3];
    intptr_t number[3];
} QueuedReport;

/* Recursive, so a callback may use the test control while a report is
 * delivered under the lock. */
static pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

static ZentrixStandinCall calls[ZENTRIX_STANDIN_MAX_CALLS];
static int callCount;

static QueuedReport queue[ZENTRIX_STANDIN_MAX_REPORTS];
static int queueLength;

/* A separate flag, because 0 is itself a handle a test may want forced, to make initialisation
   fail. */
static int initHandleForced;
static ZentrixHandle initHandle;
static int32_t updateCode;
static ZentrixHandle nextHandle = 1;

/* Zentrix_Update waits inside while held, until released. */
static pthread_cond_t released = PTHREAD_COND_INITIALIZER;
static int updateHeld;
static int updatesWaiting;

/* The module opened by the last successful Zentrix_Init, until freed. */
static ZentrixHandle liveHandle;
static ZentrixCallback liveCallback;
static void *liveContext;

/* target must hold ZENTRIX_STANDIN_TEXT_SIZE bytes; a longer text is cut to 4095 characters and
   still terminated. */
static void copyText(char *target, int *isNull, const char *text) {
    *isNull = text == NULL;
    snprintf(target, ZENTRIX_STANDIN_TEXT_SIZE, "%s", text ? text : "");
}

/* A new record for entry, or NULL when the record is full. Under the lock. */
static ZentrixStandinCall *record(const char *entry) {
    /* Calls beyond the 64th are still answered but leave no trace, which is why the callers test
       the result before filling it in. */
    if (callCount >= ZENTRIX_STANDIN_MAX_CALLS) return NULL;
    ZentrixStandinCall *call = &calls[callCount++];
    memset(call, 0, sizeof *call);
    snprintf(call->entry, sizeof call->entry, "%s", entry);
    /* Zeroes alone would read as empty texts and descriptor 0, so an entry point that takes no
       text or event is marked as having had none. */
    call->text1Null = call->text2Null = call->text3Null = 1;
    call->eventFd = -1;
    return call;
}

/* The message lives on this stack frame and its texts point into the report, so a callback must
   copy whatever it wants to keep. */
static void deliver(ZentrixCallback callback, void *context, const QueuedReport *report) {
    ObdModuleMessage message;
    memset(&message, 0, sizeof message);
    message.type = report->type;
    ZentrixField *fields[3] = {&message.field1, &message.field2, &message.field3};
    for (int i = 0; i < 3; ++i) {
        if (report->isText)
            fields[i]->text = report->textNull[i] ? NULL : report->text[i];
        else
            fields[i]->number = report->number[i];
    }
    callback(0, &message, context);
}

/* Sends and empties the queue. Under the lock. */
static void deliverQueue(ZentrixCallback callback, void *context) {
    int n = queueLength;
    queueLength = 0;
    /* Without a callback the queued reports are dropped, not saved for the next call: the length
       is already zero. */
    if (!callback) return;
    for (int i = 0; i < n; ++i) deliver(callback, context, &queue[i]);
}

static void makeTextReport(QueuedReport *report, int32_t type, const char *text1, const char *text2,
                           const char *text3) {
    const char *texts[3] = {text1, text2, text3};
    memset(report, 0, sizeof *report);
    report->type = type;
    report->isText = 1;
    for (int i = 0; i < 3; ++i) {
        report->textNull[i] = texts[i] == NULL;
        snprintf(report->text[i], REPORT_TEXT_SIZE, "%s", texts[i] ? texts[i] : "");
    }
}

/* The zeroed isText is what makes deliver() pass the numbers on instead of the texts. */
static void makeNumberReport(QueuedReport *report, int32_t type, intptr_t number1, intptr_t number2,
                             intptr_t number3) {
    memset(report, 0, sizeof *report);
    report->type = type;
    report->number[0] = number1;
    report->number[1] = number2;
    report->number[2] = number3;
}

/* A null path counts as no folder; stat follows links, so a link to a folder counts as one. */
static int isFolder(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

/* The zero timeout makes poll look without waiting, and nothing is read, so the event stays
   signalled for its real users. */
static int isSignalled(int fd) {
    if (fd < 0) return 0;
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

/* ---- entry points ---- */

ZENTRIX_API ZentrixHandle Zentrix_Init(const char *dataPath, ZentrixCallback callback, const char *options,
                                       void *context, int eventFd) {
    pthread_mutex_lock(&lock);
    /* After a reset, Init on an existing folder gives 1, then on a missing one 0, then on an
       existing one 2: failures and forced handles use up no number. */
    ZentrixHandle handle;
    if (initHandleForced)
        handle = initHandle;
    else
        handle = isFolder(dataPath) ? nextHandle++ : 0;
    ZentrixStandinCall *call = record("Zentrix_Init");
    if (call) {
        copyText(call->text1, &call->text1Null, dataPath);
        copyText(call->text2, &call->text2Null, options);
        call->callback = callback;
        call->context = context;
        call->eventFd = eventFd;
        call->eventSignalled = isSignalled(eventFd);
        call->handle = handle;
        call->result = (int32_t)handle;
    }
    /* The queue goes out even when the handle is 0, and before the caller has received any handle.
       A callback that calls a send function here still reaches the previously opened module, or
       gets -1 when there is none. */
    deliverQueue(callback, context);
    /* A failed Init leaves an earlier module live; a successful one replaces it as the target of
       the send functions. */
    if (handle != 0) {
        liveHandle = handle;
        liveCallback = callback;
        liveContext = context;
    }
    pthread_mutex_unlock(&lock);
    return handle;
}

ZENTRIX_API int32_t Zentrix_Free(ZentrixHandle handle) {
    pthread_mutex_lock(&lock);
    ZentrixStandinCall *call = record("Zentrix_Free");
    if (call) call->handle = handle;
    /* Freeing 0 or a handle that is not the live one is recorded but changes nothing else. */
    if (handle != 0 && handle == liveHandle) {
        liveHandle = 0;
        liveCallback = NULL;
        liveContext = NULL;
    }
    pthread_mutex_unlock(&lock);
    return 0;
}

/* The handle is noted without being checked, and the record's zeroed result already matches the 0
   returned. */
static int32_t recordHandleCall(const char *entry, ZentrixHandle handle) {
    pthread_mutex_lock(&lock);
    ZentrixStandinCall *call = record(entry);
    if (call) call->handle = handle;
    pthread_mutex_unlock(&lock);
    return 0;
}

ZENTRIX_API int32_t Zentrix_Connect(ZentrixHandle handle) { return recordHandleCall("Zentrix_Connect", handle); }
ZENTRIX_API int32_t Zentrix_Disconnect(ZentrixHandle handle) { return recordHandleCall("Zentrix_Disconnect", handle); }
ZENTRIX_API int32_t Zentrix_Powertrain(ZentrixHandle handle) { return recordHandleCall("Zentrix_Powertrain", handle); }
ZENTRIX_API int32_t Zentrix_FrozeFrame(ZentrixHandle handle) { return recordHandleCall("Zentrix_FrozeFrame", handle); }
ZENTRIX_API int32_t Zentrix_DTC(ZentrixHandle handle) { return recordHandleCall("Zentrix_DTC", handle); }
#ifndef ZENTRIX_STANDIN_WITHOUT_RESET
ZENTRIX_API int32_t Zentrix_Reset(ZentrixHandle handle) { return recordHandleCall("Zentrix_Reset", handle); }
#endif

ZENTRIX_API int32_t Zentrix_Update(const char *portName, const char *filePath, ZentrixCallback callback,
                                   const char *options, void *context) {
    pthread_mutex_lock(&lock);
    /* This first reading is what the record shows while the update is held; it is replaced after
       the wait. */
    int32_t code = updateCode;
    ZentrixStandinCall *call = record("Zentrix_Update");
    if (call) {
        copyText(call->text1, &call->text1Null, portName);
        copyText(call->text2, &call->text2Null, filePath);
        copyText(call->text3, &call->text3Null, options);
        call->callback = callback;
        call->context = context;
        call->result = code;
    }
    deliverQueue(callback, context);
    /* Waiting gives up the lock, so another thread can use the test control meanwhile. The loop
       checks the flag again because a condition wait may wake without a signal. */
    ++updatesWaiting;
    while (updateHeld) pthread_cond_wait(&released, &lock);
    --updatesWaiting;
    /* With code 0 at entry, a hold, then setUpdateCode(5) and a release, both the return value and
       the record become 5. */
    code = updateCode;
    if (call) call->result = code;
    pthread_mutex_unlock(&lock);
    return code;
}

/* ---- test control ---- */

ZENTRIX_API void ZentrixStandin_reset(void) {
    pthread_mutex_lock(&lock);
    callCount = 0;
    queueLength = 0;
    initHandleForced = 0;
    initHandle = 0;
    updateCode = 0;
    /* A reset also lets waiting updates go, so no thread stays stuck inside; they return the code
       just cleared to 0. updatesWaiting is left alone because each of them takes itself off the
       count. */
    updateHeld = 0;
    pthread_cond_broadcast(&released);
    nextHandle = 1;
    liveHandle = 0;
    liveCallback = NULL;
    liveContext = NULL;
    pthread_mutex_unlock(&lock);
}

ZENTRIX_API void ZentrixStandin_holdUpdate(void) {
    pthread_mutex_lock(&lock);
    updateHeld = 1;
    pthread_mutex_unlock(&lock);
}

ZENTRIX_API void ZentrixStandin_releaseUpdate(void) {
    pthread_mutex_lock(&lock);
    updateHeld = 0;
    pthread_cond_broadcast(&released);
    pthread_mutex_unlock(&lock);
}

ZENTRIX_API int ZentrixStandin_updatesHeld(void) {
    pthread_mutex_lock(&lock);
    /* Released threads may not have counted themselves off yet, so the flag decides. A result of 1
       tells a test that the update has sent its reports and is waiting. */
    int n = updateHeld ? updatesWaiting : 0;
    pthread_mutex_unlock(&lock);
    return n;
}

/* The forced handle holds until a reset; a non-zero one becomes the live module like any other. */
ZENTRIX_API void ZentrixStandin_setInitHandle(ZentrixHandle handle) {
    pthread_mutex_lock(&lock);
    initHandleForced = 1;
    initHandle = handle;
    pthread_mutex_unlock(&lock);
}

ZENTRIX_API void ZentrixStandin_setUpdateCode(int32_t code) {
    pthread_mutex_lock(&lock);
    updateCode = code;
    pthread_mutex_unlock(&lock);
}

ZENTRIX_API int ZentrixStandin_queueTextReport(int32_t type, const char *text1, const char *text2, const char *text3) {
    int r = -1;
    pthread_mutex_lock(&lock);
    if (queueLength < ZENTRIX_STANDIN_MAX_REPORTS) {
        makeTextReport(&queue[queueLength++], type, text1, text2, text3);
        r = 0;
    }
    pthread_mutex_unlock(&lock);
    return r;
}

ZENTRIX_API int ZentrixStandin_queueNumberReport(int32_t type, intptr_t number1, intptr_t number2, intptr_t number3) {
    int r = -1;
    pthread_mutex_lock(&lock);
    if (queueLength < ZENTRIX_STANDIN_MAX_REPORTS) {
        makeNumberReport(&queue[queueLength++], type, number1, number2, number3);
        r = 0;
    }
    pthread_mutex_unlock(&lock);
    return r;
}

/* The callback runs under the lock, so entry points called from other threads wait until it
   returns. A module opened with a null callback also gives -1. */
static int sendNow(const QueuedReport *report) {
    int r = -1;
    pthread_mutex_lock(&lock);
    if (liveHandle != 0 && liveCallback) {
        deliver(liveCallback, liveContext, report);
        r = 0;
    }
    pthread_mutex_unlock(&lock);
    return r;
}

ZENTRIX_API int ZentrixStandin_sendTextReport(int32_t type, const char *text1, const char *text2, const char *text3) {
    /* A local report is enough, as delivery is over before sendNow() returns. */
    QueuedReport report;
    makeTextReport(&report, type, text1, text2, text3);
    return sendNow(&report);
}

ZENTRIX_API int ZentrixStandin_sendNumberReport(int32_t type, intptr_t number1, intptr_t number2, intptr_t number3) {
    QueuedReport report;
    makeNumberReport(&report, type, number1, number2, number3);
    return sendNow(&report);
}

ZENTRIX_API int ZentrixStandin_callCount(void) {
    pthread_mutex_lock(&lock);
    /* This counts records, so it stays at 64 however many calls follow. */
    int n = callCount;
    pthread_mutex_unlock(&lock);
    return n;
}

/* The copy is made under the lock, so later calls cannot change what the test holds. */
ZENTRIX_API int ZentrixStandin_getCall(int index, ZentrixStandinCall *call) {
    int r = -1;
    pthread_mutex_lock(&lock);
    if (call && index >= 0 && index < callCount) {
        *call = calls[index];
        r = 0;
    }
    pthread_mutex_unlock(&lock);
    return r;
}
