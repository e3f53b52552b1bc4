// CREATE and CREATE FROM: a new table from the structure screen or from a
// structure-extended table (one record per field), the prompts and checks
// of the new name, the checks every described field passes, and the
// dispatch of CREATE LABEL, REPORT and the objects not there.
#pragma once
#include <cstdint>

#include "storage/table.h"

inline constexpr int TABLE_MAX_CHAR_LENGTH = 254;
inline constexpr int TABLE_MAX_NUMBER_LENGTH = 19;
inline constexpr int TABLE_MAX_DECIMALS = 15;

void cmd_create();
// CREATE [name] [FROM source] with code_ptr on its first operand: 0 (done
// or abandoned) or the error for cmd_create to raise. line: the command
// code of the CREATE line, on which APPEND runs after the structure screen.
int table_create_from(const uint8_t* line);

// The checks every described field passes, in CREATE FROM and on the
// structure screen. The message that refuses its type, length or decimals
// (D, L and M get their fixed length, all but N 0 decimals), or nullptr.
const char* table_check_field(FieldDescription& f);
// The most decimals a number of that length may have.
int table_most_decimals(int length);
// Whether the text can name a field: a Latin capital, then letters, digits
// and underscores.
bool table_field_name_valid(const char* name);
extern const char* const TABLE_BAD_FIELD_NAME;
