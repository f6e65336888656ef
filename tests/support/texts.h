// The tool's own texts as the tests expect them, in Shift-JIS.
#pragma once

#include <string>

// The error text of a code, "(ERR=code)" at its end.
std::string error_text(int code);

// 何かキーを押してください
extern const std::string key_prompt_text;
// 再入力してください
extern const std::string redo_request_text;
// The first line of every run: an inline definition, so that tables of
// cases built before main may use it.
inline const std::string banner_text = "<<<< STRIPER.EXE  Ver2.00  1995.10.19 >>>";
// The prompt for the drawing's name, when the command tail has none.
inline const std::string name_prompt_text = "Ngraph GRA File name Key in :";
