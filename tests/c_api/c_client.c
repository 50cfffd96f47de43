/* A plain C11 client: it sees only QvCon.h and links only libQvCon.so.
 * It registers, reads status texts and unregisters; any mismatch is printed
 * and makes the exit code non-zero. */
#define _XOPEN_SOURCE 700
#include "QvCon.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void Expect(int ok, const char* what, long got) {
    if (!ok) {
        fprintf(stderr, "c_client: %s (got %ld)\n", what, got);
        ++failures;
    }
}

static void ExpectText(const char* got, const char* expected, const char* what) {
    if (strcmp(got, expected) != 0) {
        fprintf(stderr, "c_client: %s: got \"%s\", expected \"%s\"\n", what, got, expected);
        ++failures;
    }
}

static int RemoveEntry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
    (void)st;
    (void)flag;
    (void)ftw;
    return remove(path);
}

int main(void) {
    char rootTemplate[] = "/tmp/qvcon_c_client_XXXXXX";
    const char* root = mkdtemp(rootTemplate);
    if (!root) {
        fprintf(stderr, "c_client: no temporary folder\n");
        return 2;
    }
    /* Own registry and data folders: the client never touches the user's. */
    char path[512];
    snprintf(path, sizeof path, "%s/registry", root);
    setenv("QVCON_REGISTRY_DIR", path, 1);
    snprintf(path, sizeof path, "%s/data", root);
    setenv("XDG_DATA_HOME", path, 1);
    snprintf(path, sizeof path, "%s/config", root);
    setenv("XDG_CONFIG_HOME", path, 1);
    char repo[512];
    snprintf(repo, sizeof repo, "%s/repo", root);

    /* No FireWire driver library is installed here: start-up says so. */
    ErrCode rc = QvRegisterClientEx(NULL, repo, 0, 800);
    /* The missing FireWire library merges 122; the simulated camera that the
     * empty loopback network leaves merges 100 after it (a later warning wins). */
    Expect(rc == 122 || rc == 100, "QvRegisterClientEx should end with a warning (122 no FireWire, 100 simulated)", rc);
    rc = QvUnregisterClient(NULL);
    Expect(rc == 0, "QvUnregisterClient should return 0", rc);

    /* Simulated cameras only: FireWire is not looked for. */
    Expect(QvEnableMessages(0x40000000u) == 0, "QvEnableMessages should return 0", 0);
    rc = QvRegisterClientEx(NULL, repo, 0, 800);
    Expect(rc != 122 && rc >= 0, "QvRegisterClientEx in simulated-only mode should not report 122", rc);
    rc = QvUnregisterClient(NULL);
    Expect(rc == 0, "QvUnregisterClient should return 0", rc);
    QvEnableMessages(0);

    char text[256];
    rc = QvGetErrorMessage(-292, text);
    Expect(rc == 0, "QvGetErrorMessage(-292) should return 0", rc);
    ExpectText(text, "The camera number cannot be above the camera count", "QvGetErrorMessage(-292)");
    rc = QvGetErrorMessage(-306, text);
    Expect(rc == 101, "QvGetErrorMessage(-306) should return 101", rc);
    ExpectText(text, "Unknown error code: -306", "QvGetErrorMessage(-306)");

    rc = QvUnregisterClient(NULL);
    Expect(rc == 0, "QvUnregisterClient without a client should return 0", rc);

    nftw(root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    if (failures) fprintf(stderr, "c_client: %d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
