// The SDF and DELIMITED text files that COPY writes and APPEND FROM reads:
// one line per record, ended by CR LF, one Ctrl-Z after the last. SDF holds
// each field's stored bytes side by side; DELIMITED holds items separated
// by a comma (or a blank), character values between delimiters, numbers
// without their leading blanks, dates as YYYYMMDD. Memo fields take no part
// either way.
#pragma once
#include <cstdint>
#include <string>

#include "engine/field_lists.h"
#include "storage/workarea.h"

// The longest item of a DELIMITED line that is kept (the longest field).
inline constexpr int TEXT_ITEM_MAX = 254;

struct TextFormat {
  bool delimited = false;  // false: SDF
  uint8_t delimiter = '"';
  uint8_t separator = ',';  // ' ' with WITH BLANK
};

// One record's line, without its line end, from the pairs' source fields
// (their areas already in step): appended to `line`. A character value
// that holds the delimiter has it doubled; under WITH BLANK a value that
// holds a blank, or begins with the delimiter, is written between
// delimiters, so that every value reads back whole.
void text_format_line(const FieldPairList& list, const TextFormat& format, std::string& line);

// Cuts the item at `pos` out of a DELIMITED line ending at `end` into item
// (at most TEXT_ITEM_MAX bytes kept) and returns where the next item
// starts. A doubled delimiter inside a delimited item is one delimiter.
const char* table_split_delimited(char* item, int& length, const char* pos, const char* end,
                                  const TextFormat& format);

// Puts one line (its line end cut) into the fields of area a's record
// buffer named by `fields` (memo fields are passed over and stay blank).
// Numbers are formatted into their fields; a date that is not a valid
// YYYYMMDD is left blank.
void text_read_line(WorkArea& a, const uint8_t* fields, int count, const char* line, int length,
                    const TextFormat& format);
