-- What the Neovim test scripts share: TAP-like lines for each check, and
-- the run's end as the editor's exit code (qa! for success, cq! for a
-- failure), so that anything that throws ends the run as a failure, not
-- as a hung editor.
--   local harness = dofile(vim.env.NVIM_TESTS .. '/harness.lua')
--   harness.run(function() harness.check('name', ok, detail) end)
local M = { passed = 0, failed = 0 }

function M.check(name, ok, detail)
  if ok then
    M.passed = M.passed + 1
    io.stdout:write('ok - ' .. name .. '\n')
  else
    M.failed = M.failed + 1
    io.stdout:write('not ok - ' .. name .. (detail and (': ' .. detail) or '') .. '\n')
  end
end

function M.run(body)
  local ok, err = xpcall(body, debug.traceback)
  if not ok then
    M.check('the test ran to its end', false, err)
  end
  io.stdout:write(string.format('%d passed, %d failed\n', M.passed, M.failed))
  vim.cmd(M.failed == 0 and 'qa!' or 'cq!')
end

return M
