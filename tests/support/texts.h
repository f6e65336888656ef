// The tool's own texts as the tests expect them, in Shift-JIS.
#pragma once

#include <string>

// The error text of a code, "(ERR=code)" at its end.
std::string error_text(int code);

// 何かキーを押してください
extern const std::string key_prompt_text;
// 再入力してください
extern const std::string redo_request_text;
extern const std::string banner_text;
