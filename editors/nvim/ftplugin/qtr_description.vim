if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal comments=:; commentstring=;\ %s
" Keywords begin with '*': let word motions and completion take it along.
setlocal iskeyword+=*
" A last line without a line end is not compiled: saving must not add one
" (that would make it a statement). A new file still gets its line ends.
setlocal nofixendofline
let b:undo_ftplugin = 'setlocal comments< commentstring< iskeyword< fixendofline<'
