#include "QvCon.h"
int main(void) { return 0; }
