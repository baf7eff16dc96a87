-- editors/nvim's highlighting: the group under each marked column, line
-- by line, as the compiler reads the line.
local cases = {
  -- line, { column (from 1), highlight group ('' for none) }...
  { '*PrivateID 0x00A3', { 1, 'qtrKeyword' }, { 12, 'qtrHexNumber' }, { 17, 'qtrHexNumber' } },
  { '*Flags 05A', { 8, 'qtrHexNumber' }, { 10, 'qtrHexNumber' } },
  { '*PresetFlags -0x10', { 14, '' }, { 16, '' } },
  { '*Version 05A', { 10, 'qtrNumber' }, { 11, 'qtrNumber' }, { 12, '' } },
  { '*Reso:lution 1 "x" 2', { 1, 'qtrKeyword' }, { 6, 'qtrKeyword' }, { 14, 'qtrNumber' }, { 16, 'qtrText' } },
  { '  *Resolution: 1 "x" 2', { 3, 'qtrKeyword' }, { 16, 'qtrNumber' } },
  { '*Version:3', { 1, 'qtrSkipped' } },
  { '*version 3', { 1, 'qtrSkipped' }, { 10, 'qtrSkipped' } },
  { 'Tray 2 is an option', { 1, 'qtrSkipped' }, { 6, 'qtrSkipped' } },
  { '# a heading', { 1, 'qtrSkipped' } },
  { '; qtrc: disable=hex-prefix', { 1, 'qtrComment' }, { 3, 'qtrDirective' } },
  { '*Version 2 ; the second', { 10, 'qtrNumber' }, { 12, 'qtrRemark' } },
}
local lines = {}
for _, case in ipairs(cases) do table.insert(lines, case[1]) end
local path = vim.fn.tempname() .. '.txt'
vim.fn.writefile(lines, path)
vim.cmd('edit ' .. vim.fn.fnameescape(path))
local failed, checked = 0, 0
for row, case in ipairs(cases) do
  for i = 2, #case do
    local column, want = case[i][1], case[i][2]
    local stack = vim.fn.synstack(row, column)
    local got = #stack > 0 and vim.fn.synIDattr(stack[#stack], 'name') or ''
    if got == 'qtrStatement' or got == 'qtrHexStatement' then got = '' end -- between values
    checked = checked + 1
    if got ~= want then
      failed = failed + 1
      io.stdout:write(string.format('not ok - %q column %d: %q, want %q\n', case[1], column, got, want))
    end
  end
end
vim.fn.delete(path)
io.stdout:write(string.format('syntax: %d passed, %d failed\n', checked - failed, failed))
vim.cmd(failed == 0 and 'qa!' or 'cq!')
