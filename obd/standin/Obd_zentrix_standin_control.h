#ifndef OBD_ZENTRIX_STANDIN_CONTROL_H
#define OBD_ZENTRIX_STANDIN_CONTROL_H

/*
 * Test control of the stand-in driver library. Besides the driver's entry
 * points the stand-in exports these functions: a test opens the same library
 * file (dlopen gives it the very object the program loads), tells it what to
 * answer and which reports to send, and reads back the calls it received.
 *
 * Without instructions the stand-in answers Zentrix_Init with a new non-zero
 * handle when the data path names an existing folder and with 0 otherwise,
 * Zentrix_Update with 0, the other entry points with 0, and sends no reports.
 * Reports reach the callback while the stand-in's lock is held, so none
 * arrives after Zentrix_Free of its handle has returned.
 */

#include <stdint.h>

#include "obd/Obd_zentrix_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZENTRIX_STANDIN_TEXT_SIZE 4096
#define ZENTRIX_STANDIN_MAX_CALLS 64
#define ZENTRIX_STANDIN_MAX_REPORTS 16

/* One recorded call of an entry point. */
typedef struct ZentrixStandinCall {
    char entry[32];                          /* "Zentrix_Init", "Zentrix_Free", ... */
    char text1[ZENTRIX_STANDIN_TEXT_SIZE];   /* Init: data path; Update: port name */
    char text2[ZENTRIX_STANDIN_TEXT_SIZE];   /* Init: options; Update: file path */
    char text3[ZENTRIX_STANDIN_TEXT_SIZE];   /* Update: options */
    int text1Null, text2Null, text3Null;     /* the text pointer was null */
    ZentrixCallback callback;
    void *context;
    int eventFd;
    int eventSignalled;                      /* Init: the event was signalled when called */
    ZentrixHandle handle;                    /* Init: the handle returned; others: the handle passed */
    int32_t result;                          /* what the entry point returned (Init: the handle) */
} ZentrixStandinCall;

/* Forgets the recorded calls, the queued reports, the live module and every
 * instruction. */
ZENTRIX_API void ZentrixStandin_reset(void);
/* Zentrix_Init returns this handle from now on, whatever the data path. */
ZENTRIX_API void ZentrixStandin_setInitHandle(ZentrixHandle handle);
/* Zentrix_Update returns this code from now on. */
ZENTRIX_API void ZentrixStandin_setUpdateCode(int32_t code);

/* While held, Zentrix_Update delivers its queued reports and then waits
 * inside until released; the code it returns is read after the wait. */
ZENTRIX_API void ZentrixStandin_holdUpdate(void);
ZENTRIX_API void ZentrixStandin_releaseUpdate(void);
/* How many updates wait inside while held. */
ZENTRIX_API int ZentrixStandin_updatesHeld(void);

/* Queues a report for the next Zentrix_Init or Zentrix_Update, which sends
 * the queue to its callback before it returns. A null text is passed on as a
 * null pointer. 0, or -1 when the queue is full. */
ZENTRIX_API int ZentrixStandin_queueTextReport(int32_t type, const char *text1, const char *text2, const char *text3);
ZENTRIX_API int ZentrixStandin_queueNumberReport(int32_t type, intptr_t number1, intptr_t number2, intptr_t number3);

/* Sends a report now, on the calling thread, to the callback of the module
 * opened by the last successful Zentrix_Init and not yet freed. 0, or -1
 * when no module is open. */
ZENTRIX_API int ZentrixStandin_sendTextReport(int32_t type, const char *text1, const char *text2, const char *text3);
ZENTRIX_API int ZentrixStandin_sendNumberReport(int32_t type, intptr_t number1, intptr_t number2, intptr_t number3);

/* The recorded calls, oldest first (at most ZENTRIX_STANDIN_MAX_CALLS). */
ZENTRIX_API int ZentrixStandin_callCount(void);
/* Copies call number index into *call: 0, or -1 when there is no such call. */
ZENTRIX_API int ZentrixStandin_getCall(int index, ZentrixStandinCall *call);

#ifdef __cplusplus
}
#endif

#endif
