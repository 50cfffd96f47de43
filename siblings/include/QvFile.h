/* QvFile: cine handles and file-system services. */
#ifndef QV_FILE_H
#define QV_FILE_H

#include "QvSibling.h"

QVSIB_BEGIN_DECLS

/* A cine handle; its first four bytes are "Cine". */
typedef void* QvCineHandle;

/* Cine-information items. */
enum {
    QvCineInfoSetup = 1001,        /* Setup* of the handle */
    QvCineInfoHeader = 1002,       /* pointer to its 40-byte bitmap-info header */
    QvCineInfoCamera = 1004,       /* pointer to its u32 camera number */
    QvCineInfoCineNo = 1007,       /* pointer to its i32 cine number */
    QvCineInfoLive = 1016,         /* pointer to a u32: 1 for a live cine */
    QvCineInfoUnpackCache = 1018,  /* pointer to the handle's UnpackCache */
    QvCineInfoRefresh = 1020,      /* pointer to a u32 refresh flag */
    QvCineInfoFlashImageSize = 1712 /* u32: bytes of one stored flash image */
};

/* ---- Life ---- */
QVSIB QvSibStatus QvStartQvFileInternal(void);
QVSIB QvSibStatus QvStopQvFileInternal(void);

/* ---- Handles ---- */
QVSIB QvSibStatus QvfNewCineLive(QvCineHandle* handle, uint32_t cn, uint32_t refresh);
QVSIB QvSibStatus QvfNewCineGetImageOld(QvCineHandle* handle, const struct Setup* setup,
                                        const void* header40, uint32_t cn, int32_t cine);
/* 1 when handle is a cine handle this library made and has not destroyed;
 * the pointer is not read. */
QVSIB int32_t QvfIsCineHandle(QvCineHandle handle);
QVSIB QvSibStatus QvDestroyCine(QvCineHandle handle);
QVSIB QvSibStatus QvfDestroyCine(QvCineHandle handle);
/* Pointer items write a pointer into *(void**)out; value items write the
 * value. A non-zero status leaves out as the caller preset it. */
QVSIB QvSibStatus QvGetCineInfo(QvCineHandle handle, uint32_t item, void* out);
QVSIB QvSibStatus QvSetCineInfo(QvCineHandle handle, uint32_t item, const void* value);
QVSIB QvSibStatus QvGetCineImage(QvCineHandle handle, int32_t image, void* buffer, uint32_t size,
                                 void* header40);
QVSIB QvSibStatus QvfUpdateCineRealBppChanged(QvCineHandle handle);

/* ---- Files and system ----
 * QvfGetSpecialFolder writes at most 260 bytes. */
QVSIB int32_t QvfMakeDirectory(const char* path);                  /* 1: exists or made */
QVSIB int32_t QvfGetSpecialFolder(char* buffer, int32_t folderId); /* non-zero on success */
QVSIB int32_t QvfGetPathSpace(const char* root, void* reserved1, void* reserved2,
                              uint32_t* capacityMB, uint32_t* freeMB, uint32_t* cluster);
QVSIB int32_t QvfGetDirectXVersionViaDxDiag(uint32_t* major, uint32_t* minor, char* letter);
/* The file progress function: (percent, slot) -> non-zero to go on. */
typedef uint32_t (*QvFileProgressFunc)(uint32_t percent, uint32_t slot);
QVSIB void QvfSetFileLVCallback(QvFileProgressFunc function);

QVSIB_END_DECLS

#endif
