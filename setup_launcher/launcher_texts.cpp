// The user's texts. This file is UTF-8; the build compiles it with
// -fexec-charset=CP932, so the strings are stored as Shift-JIS bytes.
// Line breaks are single line feeds, as the boxes show them.
#include "launcher_texts.h"

// "Tessaly setup", in half-width katakana.
extern const char kBoxCaption[] = "Tessaly ｾｯﾄｱｯﾌﾟ";

extern const char kConfirmationText[] =
    "TessalyおよびKavro NetSpool Systemを\n"
    "インストールします。\n"
    "\n"
    "TessalyおよびKavro NetSpool Systemを\n"
    "インストールしない場合は[ｷｬﾝｾﾙ]を選択し\n"
    "セットアッププログラムを終了してください。\n"
    "\n"
    "Kavro NetSpool SystemはLANボード標準\n"
    "装備のプリンタやLANボード、LANアダプタを使用し\n"
    "たピアツーピアネットワーク印刷時に必要です。";

extern const char kInsertDiskText[] = "'ZKLDディスク #1'を挿入して[OK]を押してください。";

extern const char kQuitQuestionText[] = "Tessaly をインストールせずに終了しますか？";

extern const char kCancelledText[] =
    "Tessaly のインストールを中止しました。\n"
    "Tessalyをインストールするには、SETUP.EXEを起動してください。";

extern const char kFailedText[] =
    "Tessaly のインストールに失敗しました。\n"
    "Tessalyをインストールするには、SETUP.EXEを起動してください。";
