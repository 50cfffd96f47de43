/* Stands in for the range-data recorder program in the recorder tests: it
 * runs until it is told to close. With QV_FAKE_RECORDER_IGNORE_TERM set in
 * its environment it ignores the close request, so that only a kill ends it. */
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

int main(void) {
    if (getenv("QV_FAKE_RECORDER_IGNORE_TERM")) signal(SIGTERM, SIG_IGN);
    for (;;) pause();
}
