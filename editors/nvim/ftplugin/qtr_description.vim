if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal comments=:; commentstring=;\ %s
" Keywords begin with '*': let word motions and completion take it along.
setlocal iskeyword+=*
let b:undo_ftplugin = 'setlocal comments< commentstring< iskeyword<'
