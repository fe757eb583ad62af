/*
** The SQL lexer, CSqlLexer, lives in the platform: <platform/SqlLexer.h>.
*/
#pragma once

#include <platform/SqlLexer.h>
