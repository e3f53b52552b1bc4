// The function letters of the last parsed picture.
#include "services/picture_functions.h"

PictureFunctions picture_functions;
