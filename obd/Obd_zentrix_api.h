#ifndef OBD_ZENTRIX_API_H
#define OBD_ZENTRIX_API_H

/*
 * The plain C interface of the OBD module's driver library, shared by the
 * programs that load it and by the stand-in library built from this tree.
 *
 * On Linux the library is "libZentrix.so" in the program's folder. Karsolin
 * binds the first eight entry points and calls only Zentrix_Init and
 * Zentrix_Free; Pyrelle binds all nine and calls only Zentrix_Update.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZENTRIX_BUILDING_LIBRARY)
#define ZENTRIX_API __attribute__((visibility("default")))
#else
#define ZENTRIX_API
#endif

/* The library file, below the program's folder. */
#define ZENTRIX_LIBRARY_FILE "libZentrix.so"

/* Report types. */
enum {
    ZENTRIX_REPORT_MODULE_VERSION = 6, /* field2: version text, field3: version number in decimal digits */
    ZENTRIX_REPORT_PROTOCOL = 7,       /* field1: name of the bus protocol in use */
    ZENTRIX_REPORT_PROGRESS = 9        /* field1: position, field2: total (numbers) */
};

/* A report field holds, by the report's type, a zero-terminated 8-bit text or
 * a number. Fields are pointer-sized so that a text pointer fits on 64-bit
 * systems. */
typedef union ZentrixField {
    const char *text;
    intptr_t number;
} ZentrixField;

typedef struct ObdModuleMessage {
    int32_t type;
    ZentrixField field1;
    ZentrixField field2;
    ZentrixField field3;
} ObdModuleMessage;

/* The library's report callback: the first argument carries nothing the
 * programs use; context is what the program handed to Zentrix_Init or
 * Zentrix_Update. */
typedef void (*ZentrixCallback)(int32_t reserved, const ObdModuleMessage *message, void *context);

/* A module handle; 0 means none. */
typedef uint32_t ZentrixHandle;

/* dataPath: the module's data folder for the current language, ending in a
 * slash; options: space-separated option words; eventFd: an eventfd the
 * library may signal, -1 for none. Texts are never null. */
typedef ZentrixHandle (*ZentrixInitFn)(const char *dataPath, ZentrixCallback callback, const char *options,
                                       void *context, int eventFd);
typedef int32_t (*ZentrixFreeFn)(ZentrixHandle handle);
typedef int32_t (*ZentrixConnectFn)(ZentrixHandle handle);
typedef int32_t (*ZentrixDisconnectFn)(ZentrixHandle handle);
typedef int32_t (*ZentrixPowertrainFn)(ZentrixHandle handle);
typedef int32_t (*ZentrixFrozeFrameFn)(ZentrixHandle handle);
typedef int32_t (*ZentrixDtcFn)(ZentrixHandle handle);
typedef int32_t (*ZentrixResetFn)(ZentrixHandle handle);
/* Updates the module's firmware from a file; returns when the update has
 * ended, reporting progress through the callback meanwhile. 0 or any code
 * outside -1108..-1101 counts as success. */
typedef int32_t (*ZentrixUpdateFn)(const char *portName, const char *filePath, ZentrixCallback callback,
                                   const char *options, void *context);

ZENTRIX_API ZentrixHandle Zentrix_Init(const char *dataPath, ZentrixCallback callback, const char *options,
                                       void *context, int eventFd);
ZENTRIX_API int32_t Zentrix_Free(ZentrixHandle handle);
ZENTRIX_API int32_t Zentrix_Connect(ZentrixHandle handle);
ZENTRIX_API int32_t Zentrix_Disconnect(ZentrixHandle handle);
ZENTRIX_API int32_t Zentrix_Powertrain(ZentrixHandle handle);
ZENTRIX_API int32_t Zentrix_FrozeFrame(ZentrixHandle handle);
ZENTRIX_API int32_t Zentrix_DTC(ZentrixHandle handle);
ZENTRIX_API int32_t Zentrix_Reset(ZentrixHandle handle);
ZENTRIX_API int32_t Zentrix_Update(const char *portName, const char *filePath, ZentrixCallback callback,
                                   const char *options, void *context);

#ifdef __cplusplus
}
#endif

#endif
