#include "qvcam.h"
