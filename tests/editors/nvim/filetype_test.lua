-- editors/nvim's filetype detection: descriptions by their first statement,
-- whatever their name; other files keep their own type.
local dir = vim.fn.tempname()
vim.fn.mkdir(dir, 'p')
local cases = {
  -- file name, lines, filetype
  { 'office.txt', { '; Office Printer OP-1', '', '*Version 2' }, 'qtr_description' },
  { 'OP1', { '*FriendlyName "Office"' }, 'qtr_description' },
  { 'colons.txt', { '  *Resolution: 1 "600 dpi" 600' }, 'qtr_description' },
  { 'notes.txt', { 'Hello', '*Version 2' }, 'text' },
  { 'comments.txt', { '; only comments', ';' }, 'text' },
  { 'lower.txt', { '*version 2' }, 'text' },
  { 'longer.txt', { '*Versions 2' }, 'text' },
  { 'setup.ini', { '; a comment', '*Version 2' }, 'dosini' },
  { 'inner-colon.txt', { '*Reso:lution 1 "600 dpi" 600' }, 'qtr_description' },
  { 'hash.txt', { '# Office Printer OP-1', '*Version 2' }, 'qtr_description' },
  { 'long-head.txt', vim.list_extend(vim.fn['repeat']({ '; a line of the head' }, 60), { '*Version 2' }),
    'qtr_description' },
}
local failed = 0
for _, case in ipairs(cases) do
  local path = dir .. '/' .. case[1]
  vim.fn.writefile(case[2], path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local got = vim.bo.filetype
  if got ~= case[3] then
    failed = failed + 1
    io.stdout:write(string.format('not ok - %s: filetype %q, want %q\n', case[1], got, case[3]))
  else
    io.stdout:write(string.format('ok - %s is %s\n', case[1], got))
  end
  vim.cmd('bwipeout!')
end
vim.fn.delete(dir, 'rf')
io.stdout:write(string.format('%d passed, %d failed\n', #cases - failed, failed))
vim.cmd(failed == 0 and 'qa!' or 'cq!')
