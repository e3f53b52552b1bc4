// UNLOCK, LOGOUT and FLUSH.
#pragma once

void cmd_unlock();
void cmd_logout();
void cmd_flush();
