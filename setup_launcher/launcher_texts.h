// What the launcher says to the user: the caption of every box and the
// five messages, as Shift-JIS (code page 932) bytes, the code page of
// the Japanese systems the launcher is shipped for. The texts are kept
// in UTF-8 in launcher_texts.txt; the build generates their definitions.
#pragma once

extern const char kBoxCaption[];
extern const char kConfirmationText[];
extern const char kInsertDiskText[];
extern const char kQuitQuestionText[];
extern const char kCancelledText[];
extern const char kFailedText[];
