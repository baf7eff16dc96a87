" Printer description files have no extension of their own (many end in
" .txt): one is told by its first line that is neither blank nor a comment
" (';' or '#'), which must begin with one of the format's keywords.
" Comments may run long at the head of a file: up to 1000 lines are looked at.
function! s:QtrDescriptionDetect() abort
  if &filetype !=# '' && &filetype !=# 'text'
    return
  endif
  let keyword = '^\s*' . qtr_description#keyword_pattern('all')
  for line in getline(1, 1000)
    if line =~# '^\s*\([;#].*\)\=$'
      continue
    endif
    if line =~# keyword
      set filetype=qtr_description
    endif
    return
  endfor
endfunction
autocmd BufNewFile,BufRead * call s:QtrDescriptionDetect()
