" Printer description files. The language server's semantic tokens (Neovim
" 0.9 and later) refine this.
if exists('b:current_syntax')
  finish
endif

syntax match qtrKeyword /^\s*\zs\*\(Version\|PrivateID\|FriendlyName\|PrinterName\|PPM\|Flags\|DefaultLocalTime\|PresetFlags\|DefaultResolution\|MaxForm\|MinForm\|DefaultMemorySize\|DefaultInputSlot\|DefaultForm\|MemorySize\|SupportFeature\|Resolution\|InputSlot\|InputDevice\|OptionDevice\|FormDevice\|FormPort\|FormLand\|FormPortCompatible\|FormLandCompatible\|Application\):*\ze\(\s\|$\)/
syntax match qtrNumber /\(^\|[^0-9A-Za-z_.+]\)\zs-\=\d\+/ contained
syntax region qtrText start=/"/ end=/"/ contained contains=qtrPercent
" A percent sign drops the rest of its line, a closing quote on it too.
syntax match qtrPercent /%.*$/ contained
syntax match qtrRemark /;.*$/ contained
syntax region qtrStatement start=/^\s*\*\(Version\|PrivateID\|FriendlyName\|PrinterName\|PPM\|Flags\|DefaultLocalTime\|PresetFlags\|DefaultResolution\|MaxForm\|MinForm\|DefaultMemorySize\|DefaultInputSlot\|DefaultForm\|MemorySize\|SupportFeature\|Resolution\|InputSlot\|InputDevice\|OptionDevice\|FormDevice\|FormPort\|FormLand\|FormPortCompatible\|FormLandCompatible\|Application\):*\(\s\|$\)/ end=/$/ keepend contains=qtrKeyword,qtrNumber,qtrText,qtrRemark
syntax match qtrComment /^\s*;.*$/ contains=qtrDirective
syntax match qtrDirective /^\s*;\s*\zsqtrc:.*$/ contained

highlight default link qtrKeyword Keyword
highlight default link qtrNumber Number
highlight default link qtrText String
highlight default link qtrPercent Error
highlight default link qtrRemark Comment
highlight default link qtrComment Comment
highlight default link qtrDirective PreProc

let b:current_syntax = 'qtr_description'
