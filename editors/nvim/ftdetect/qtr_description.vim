" Printer description files have no extension of their own (many end in
" .txt): one is told by its first line that is neither blank nor a ';'
" comment, which begins with one of the format's keywords.
function! s:QtrDescriptionDetect() abort
  if &filetype !=# '' && &filetype !=# 'text'
    return
  endif
  for line in getline(1, 50)
    if line =~# '^\s*\(;.*\)\=$'
      continue
    endif
    if line =~# '^\s*\*\(Version\|PrivateID\|FriendlyName\|PrinterName\|PPM\|Flags\|DefaultLocalTime\|PresetFlags\|DefaultResolution\|MaxForm\|MinForm\|DefaultMemorySize\|DefaultInputSlot\|DefaultForm\|MemorySize\|SupportFeature\|Resolution\|InputSlot\|InputDevice\|OptionDevice\|FormDevice\|FormPort\|FormLand\|FormPortCompatible\|FormLandCompatible\|Application\):*\(\s\|$\)'
      set filetype=qtr_description
    endif
    return
  endfor
endfunction
autocmd BufNewFile,BufRead * call s:QtrDescriptionDetect()
