" What Neovim's detection and highlighting know of the format: its 26
" keywords, by the kind of number they read.

" Statements whose numbers are hexadecimal ('05A', '0x5A'); the others read
" decimal numbers, or only texts.
let s:hex_keywords = ['PrivateID', 'Flags', 'PresetFlags', 'SupportFeature',
      \ 'InputDevice', 'OptionDevice', 'FormDevice', 'Application']
let s:decimal_keywords = ['Version', 'FriendlyName', 'PrinterName', 'PPM',
      \ 'DefaultLocalTime', 'DefaultMemorySize', 'MemorySize', 'DefaultResolution',
      \ 'Resolution', 'DefaultInputSlot', 'InputSlot', 'MaxForm', 'MinForm',
      \ 'DefaultForm', 'FormPort', 'FormLand', 'FormPortCompatible', 'FormLandCompatible']

" A pattern for the keyword tokens of `kind` ('hex', 'decimal' or 'all'),
" as the compiler reads a token: a colon anywhere in it is dropped, so
" '*Reso:lution' and '*Resolution:' are '*Resolution'. The token ends at a
" blank or the line's end (what follows is not part of the match).
function! qtr_description#keyword_pattern(kind) abort
  let names = a:kind ==# 'hex' ? s:hex_keywords
        \ : a:kind ==# 'decimal' ? s:decimal_keywords
        \ : s:hex_keywords + s:decimal_keywords
  let tokens = map(copy(names), {_, name -> ':*' . join(map(split('*' . name, '\zs'), {_, c -> escape(c, '*')}), ':*') . ':*'})
  return '\%(' . join(tokens, '\|') . '\)\%(\s\|$\)\@='
endfunction
