-- editors/nvim's filetype detection: descriptions by their first statement,
-- whatever their name; other files keep their own type. And what the
-- filetype sets that changes a file's bytes.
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

-- A description whose last line has no line end keeps it so when saved:
-- that line is not compiled, and a line end would make it a statement.
local open_end = dir .. '/open-end.txt'
vim.fn.writefile({ '*Version 2', '*PPM 16' }, open_end, 'b')
vim.cmd('edit ' .. vim.fn.fnameescape(open_end))
vim.cmd('write')
vim.cmd('bwipeout!')
local saved = table.concat(vim.fn.readfile(open_end, 'b'), '\n')
local kept = saved == '*Version 2\n*PPM 16'
failed = failed + (kept and 0 or 1)
io.stdout:write(string.format('%s - a last line without a line end stays so when saved%s\n', kept and 'ok' or 'not ok',
  kept and '' or (': ' .. vim.inspect(saved))))

vim.fn.delete(dir, 'rf')
io.stdout:write(string.format('%d passed, %d failed\n', #cases + 1 - failed, failed))
vim.cmd(failed == 0 and 'qa!' or 'cq!')
