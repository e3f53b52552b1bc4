// The function letters of the last parsed picture.
#pragma once

struct PictureFunctions {
  bool e = false;  // @E: the next date conversion is day/month/year
  bool d = false;  // @D: the next date conversion uses SET DATE
};

extern PictureFunctions picture_functions;
