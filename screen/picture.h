// Pictures: the function part ("@" and letters) and the template of the
// PICTURE and FUNCTION clauses and of TRANSFORM(). One service formats every
// value through a picture for SAY, TRANSFORM(), the GET display and the
// field editor, and completes the picture with the template the editor then
// edits by.
//
// Template characters (editable positions) by type class:
//   C: 9 # X A N ! L Y and byte 5     N: 9 # $ *     L: L Y and byte 5
//   D: 9                              M: none
// Byte 7 is an editable position in every class; byte 6 takes a character of
// the value but is no editable position; everything else is a literal.
#pragma once
#include <cstdint>

#include "interp/value_stack.h"
#include "services/picture_functions.h"

// Size of a picture or output buffer handed to pict_format: completion may
// append a template as long as the value to a picture as long as a text.
inline constexpr int PICT_BUFFER_SIZE = 512;

// clang-format off
enum PictureClass : uint16_t { PICT_CHAR = 0, PICT_NUMBER = 1, PICT_LOGICAL = 2, PICT_DATE = 3, PICT_MEMO = 4 };
// clang-format on

// pict_format's mode: SAY and TRANSFORM() show the C, X and ( suffixes; the
// GET display and the editor's redisplay do not.
enum PictureMode : int { PICT_GET = 0, PICT_SAY = 1, PICT_REDISPLAY = 1000 };

// Marker bytes of the record-entry screens.
inline constexpr char PICT_LOGICAL_MARK = 5;  // a logical answer
inline constexpr char PICT_TAKE_MARK = 6;     // takes a value character, not editable
inline constexpr char PICT_LOCKED_MARK = 7;   // a position that takes nothing

// The type class that get_is_template_char answers for; pict_format sets it.
extern uint16_t pict_current_class;

// Clears the eleven words and sets them from the function part; returns the
// template (the picture itself when it does not start with "@").
char* pict_parse_functions(char* picture);
// The template of a picture, without parsing its function letters.
char* pict_template_of(char* picture);
uint16_t pict_type_class(uint8_t type_letter);
// 1 when ch is an editable position of the current type class.
int get_is_template_char(uint8_t ch);
// ch, or its upper case when that makes it a template character.
uint8_t pict_template_upper(uint8_t ch);

// Formats value through picture (PICT_BUFFER_SIZE bytes, completed in place)
// into output (PICT_BUFFER_SIZE bytes). Returns the template's decimal places
// for a number, else 0.
int pict_format(ValueSlot& value, char* picture, char* output, int mode);
