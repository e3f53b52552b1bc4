// The function letters of the last parsed picture.
#include "screen/picture_functions.h"

PictureFunctions picture_functions;
