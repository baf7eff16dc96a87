" Printer description files. The language server's semantic tokens (Neovim
" 0.9 and later) refine this: they also know a quoted text that runs on
" over lines, which this reads line by line.
if exists('b:current_syntax')
  finish
endif

" A line that begins with no keyword is skipped whole by the compiler: it
" is a comment, whatever it holds. Defined first, so that a statement that
" begins at the same place wins.
syntax match qtrSkipped /^.*$/
syntax match qtrComment /^\s*;.*$/ contains=qtrDirective
syntax match qtrDirective /^\s*;\s*\zsqtrc:.*$/ contained

execute 'syntax match qtrKeyword /^\s*\zs' . qtr_description#keyword_pattern('all') . '/ contained'
syntax match qtrNumber /\(^\|[^0-9A-Za-z_.+]\)\zs-\=\d\+/ contained
" A hexadecimal number needs its leading 0; the x is optional, a sign there is none.
syntax match qtrHexNumber /\(^\|[^0-9A-Za-z_.+-]\)\zs0[xX]\=\x*/ contained
syntax region qtrText start=/"/ end=/"/ contained contains=qtrPercent
" A percent sign drops the rest of its line, a closing quote on it too.
syntax match qtrPercent /%.*$/ contained
syntax match qtrRemark /;.*$/ contained
execute 'syntax region qtrStatement start=/^\s*' . qtr_description#keyword_pattern('decimal')
      \ . '/ end=/$/ keepend contains=qtrKeyword,qtrNumber,qtrText,qtrRemark'
execute 'syntax region qtrHexStatement start=/^\s*' . qtr_description#keyword_pattern('hex')
      \ . '/ end=/$/ keepend contains=qtrKeyword,qtrHexNumber,qtrText,qtrRemark'

highlight default link qtrKeyword Keyword
highlight default link qtrNumber Number
highlight default link qtrHexNumber Number
highlight default link qtrText String
highlight default link qtrPercent Error
highlight default link qtrRemark Comment
highlight default link qtrComment Comment
highlight default link qtrSkipped Comment
highlight default link qtrDirective PreProc

let b:current_syntax = 'qtr_description'
