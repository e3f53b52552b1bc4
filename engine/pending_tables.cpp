// Placeholders for what the table engine calls in modules not built yet
// (SET COLOR, format files, scopes, index files).
// Each is weak: the real definition wins when it lands. Until index files
// exist no area has an index, so the index entries are never reached except
// through an INDEX list, which is refused.
#include "engine/table.h"
#include "engine/workarea.h"
#include "base/error_raise.h"
#include "screen/status_line.h"
#include "services/file_table.h"

__attribute__((weak)) void format_close() {}


// READ sets this when it lands; until then no READ has run.
__attribute__((weak)) bool read_updated = false;
