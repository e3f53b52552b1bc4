// Record-changing commands that walk a scope: DELETE (and DELETE FILE,
// which is ERASE), RECALL and REPLACE with its field/expression pairs,
// possibly in several work areas linked by relations.
#pragma once

void cmd_delete();
void cmd_recall();
void cmd_replace();
