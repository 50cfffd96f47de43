/* A program of another project: it sees only the installed QvCon.h and
 * libQvCon.so. It prints the status texts of a code the library knows and of
 * one it does not, each with what QvGetErrorMessage returned. */
#include <QvCon.h>
#include <stdio.h>

static int Show(ErrCode code) {
    char text[256];
    const ErrCode rc = QvGetErrorMessage(code, text);
    return printf("QvGetErrorMessage(%d) returned %d: %s\n", (int)code, (int)rc, text) < 0;
}

int main(void) {
    int failed = Show(-292);
    failed |= Show(-306);
    return failed;
}
