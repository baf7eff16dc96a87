-- Neovim's own LSP client against `qtrc lsp`, through editors/nvim as a
-- user sets it up: a Shift-JIS description opened with ++enc=cp932, its
-- diagnostics, hover, definition, formatting and completion. Positions are found by
-- the text they stand on, so every column after Japanese text goes
-- through both Neovim's and the server's conversions.
-- Environment: QTRC (the program), FIXTURE (the description).
local harness = dofile(vim.env.NVIM_TESTS .. '/harness.lua')
local check = harness.check

harness.run(function()
  require('qtrc').setup({ cmd = { vim.env.QTRC, 'lsp' }, debounce = 0 })
  vim.cmd('edit ++enc=cp932 ' .. vim.fn.fnameescape(vim.env.FIXTURE))
  local buf = vim.api.nvim_get_current_buf()
  check('a .txt description is told by its first statement', vim.bo.filetype == 'qtr_description', vim.bo.filetype)
  check('the file is read as code page 932', vim.fn.getline(2):find('オフィス', 1, true) ~= nil, vim.fn.getline(2))

  local attached = vim.wait(10000, function() return #vim.lsp.buf_get_clients(buf) > 0 end, 20)
  check('qtrc lsp is attached', attached)
  if not attached then return end

  -- (line, text on it) -> 0-based line and byte column, as Neovim keeps them.
  local function at(lnum, text)
    local line = vim.api.nvim_buf_get_lines(buf, lnum - 1, lnum, true)[1]
    local col = assert(line:find(text, 1, true), 'no ' .. text .. ' on line ' .. lnum) - 1
    return lnum - 1, col
  end

  local function diagnostic(code)
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      if d.code == code then return d end
    end
  end

  -- What `qtrc lint` reports on the same bytes: check, line, and the text
  -- its range covers. A line the compiler skips may be marked to its end,
  -- as unnecessary text.
  local S = vim.diagnostic.severity
  local expected = {
    { code = 'number-junk', lnum = 9, text = 'O', severity = S.WARN },
    { code = 'default-unmatched', lnum = 10, text = '*DefaultInputSlot', severity = S.INFO },
    { code = 'hex-prefix', lnum = 11, text = '10', severity = S.WARN },
    { code = 'unknown-keyword', lnum = 12, text = '*Versoin', severity = S.WARN, skipped = true },
  }
  local published = vim.wait(15000, function() return #vim.diagnostic.get(buf) >= #expected end, 20)
  check('diagnostics are published', published, #vim.diagnostic.get(buf) .. ' of ' .. #expected)
  check('exactly the findings of qtrc lint', #vim.diagnostic.get(buf) == #expected,
    vim.inspect(vim.tbl_map(function(d) return d.code end, vim.diagnostic.get(buf))))
  for _, want in ipairs(expected) do
    local d = diagnostic(want.code)
    local lnum, col = at(want.lnum, want.text)
    local end_col = col + #want.text
    if d and want.skipped and d.end_col == #vim.fn.getline(want.lnum) then
      local tags = d.user_data.lsp.tags or {}
      end_col = vim.tbl_contains(tags, 1) and d.end_col or end_col -- 1: Unnecessary
    end
    local got = d and string.format('%d:%d-%d:%d %s %s', d.lnum, d.col, d.end_lnum, d.end_col, d.severity, d.source)
    check(want.code .. ' at its place', d ~= nil and d.lnum == lnum and d.col == col
      and d.end_lnum == lnum and d.end_col == end_col
      and d.severity == want.severity and d.source == 'qtrc',
      string.format('want %d:%d-%d:%d %d qtrc, got %s', lnum, col, lnum, end_col, want.severity, got))
  end
  local note = diagnostic('default-unmatched')
  local related = note and note.user_data.lsp.relatedInformation
  check('the note names the entry it comes nearest', related and #related == 1
    and related[1].location.range.start.line == 7 and related[1].message:find('トレイ１', 1, true) ~= nil,
    vim.inspect(related))

  local function request(method, lnum, text, offset)
    local line, col = at(lnum, text)
    vim.api.nvim_win_set_cursor(0, { line + 1, col + (offset or 0) })
    local params = vim.lsp.util.make_position_params()
    local answers, err = vim.lsp.buf_request_sync(buf, method, params, 5000)
    for _, answer in pairs(answers or {}) do
      if answer.result then return answer.result end
      err = answer.error and answer.error.message
    end
    return nil, err
  end

  local function hover_text(lnum, text, offset)
    local result, err = request('textDocument/hover', lnum, text, offset)
    if not result then return '', err end
    return table.concat(vim.lsp.util.convert_input_to_markdown_lines(result.contents), '\n'):lower()
  end

  -- Hover: the keyword's field with the bytes it gets, a number as read,
  -- a text's bytes in code page 932 (ト is 83 67).
  local hovers = {
    { 'a keyword: its field and bytes', 4, '*PPM', 1, { 'ppm', '10 00 00 00' } },
    { 'a number after Japanese text: decimal and hexadecimal', 5, '600', 1, { '600', '0x0*258' } },
    { 'a number that runs into a letter: the value read', 9, '4O', 0, { '4', '0x0*4' } },
    { 'a Japanese text: its bytes', 8, 'トレイ', 0, { '83 67' } },
  }
  for _, h in ipairs(hovers) do
    local text, err = hover_text(h[2], h[3], h[4])
    -- Markdown keeps its line breaks: an escaped one shows as \x0A in the float.
    local ok = text ~= '' and not text:find('\\x0a')
    for _, pattern in ipairs(h[5]) do
      ok = ok and text:find(pattern) ~= nil
    end
    check('hover on ' .. h[1], ok, err or text)
  end

  -- The keyword's hover ends with the link to its place in the image page:
  -- in the hover window, the address under the cursor (what gx opens) is
  -- the page, written, with the statement's line.
  local linked = request('textDocument/hover', 4, '*PPM', 1)
  local lines = linked and vim.lsp.util.convert_input_to_markdown_lines(linked.contents) or {}
  local _, float_win = vim.lsp.util.open_floating_preview(lines, 'markdown', {})
  vim.api.nvim_set_current_win(float_win)
  local found = vim.fn.search('file://', 'cw') > 0
  local address = found and vim.fn.expand('<cfile>') or ''
  vim.api.nvim_win_close(float_win, true)
  local page = address:match('^file://(.*)#line%-4$')
  check('the hover links to the page of the image, where gx opens it',
    page ~= nil and vim.fn.filereadable(vim.uri_to_fname('file://' .. page)) == 1, address)
  vim.api.nvim_set_current_buf(buf)

  -- Definition: from a default to the entry it selects.
  local result = request('textDocument/definition', 7, '1')
  if result and result.uri == nil and result[1] then result = result[1] end
  local range = result and (result.targetSelectionRange or result.range)
  check('definition of *DefaultResolution 1 is *Resolution 1', range ~= nil and range.start.line == 4, vim.inspect(result))

  -- Formatting: a copy of the description with three lines badly spaced,
  -- one of them Japanese, opened as code page 932. formatting_sync edits
  -- those lines only, the buffer then holds what `qtrc fmt` makes of the
  -- file, and saving writes its bytes; a range formats its statement only.
  local raw = vim.fn.readfile(vim.env.FIXTURE, 'b') -- the bytes, a CR ending each line
  raw[3] = raw[3]:gsub('^%*PrinterName ', '*PrinterName   '):gsub('\r$', '  \r')
  raw[4] = raw[4]:gsub('^%*PPM 16 ', '*PPM   16   ')
  raw[5] = raw[5]:gsub('^%*Resolution 1 ', '*Resolution\t1   ')
  local spaced_path = vim.fn.tempname() .. '.txt'
  vim.fn.writefile(raw, spaced_path, 'b')
  -- (qtrc fmt tells the statements it leaves as they are on standard error.)
  local formatted = vim.fn.system(vim.fn.shellescape(vim.env.QTRC) .. ' fmt - 2>/dev/null', table.concat(raw, '\n'))
  check('qtrc fmt formats the copy', vim.v.shell_error == 0 and formatted ~= table.concat(raw, '\n'), formatted)
  vim.o.hidden = true
  vim.cmd('edit ++enc=cp932 ' .. vim.fn.fnameescape(spaced_path))
  local spaced = vim.api.nvim_get_current_buf()
  local spaced_attached = vim.wait(10000, function() return #vim.lsp.buf_get_clients(spaced) > 0 end, 20)
  check('qtrc lsp is attached to the copy', spaced_attached)
  local touched = {}
  vim.api.nvim_buf_attach(spaced, false, {
    on_lines = function(_, _, _, first, last)
      for l = first, math.max(first, last - 1) do touched[l] = true end
    end,
  })
  vim.lsp.buf.formatting_sync(nil, 5000)
  local touched_lines = vim.tbl_keys(touched)
  table.sort(touched_lines)
  check('formatting edits the badly spaced lines only', vim.deep_equal(touched_lines, { 2, 3, 4 }), vim.inspect(touched_lines))
  check('the Japanese line is shaped as qtrc fmt shapes it',
    vim.api.nvim_buf_get_lines(spaced, 4, 5, true)[1] == '*Resolution 1 "高画質" 600',
    vim.api.nvim_buf_get_lines(spaced, 4, 5, true)[1])
  vim.cmd('write')
  local file = io.open(spaced_path, 'rb')
  local saved = file:read('*a')
  file:close()
  check('saved, the file is the bytes qtrc fmt gives', saved == formatted, saved)

  -- A range over one of two badly spaced lines: that line only.
  vim.api.nvim_buf_set_lines(spaced, 3, 5, true, { '*PPM  16 ; 毎分の枚数', '*Resolution  1 "高画質" 600' })
  local tick = vim.api.nvim_buf_get_changedtick(spaced)
  vim.lsp.buf.range_formatting({}, { 4, 0 }, { 4, 3 })
  vim.wait(5000, function() return vim.api.nvim_buf_get_changedtick(spaced) ~= tick end, 20)
  local after_range = vim.api.nvim_buf_get_lines(spaced, 3, 5, true)
  check('range formatting shapes the statement in the range only',
    vim.deep_equal(after_range, { '*PPM 16 ; 毎分の枚数', '*Resolution  1 "高画質" 600' }), vim.inspect(after_range))
  vim.cmd('bwipeout! ' .. spaced)
  vim.fn.delete(spaced_path)
  vim.api.nvim_set_current_buf(buf)

  -- An edit is checked again: the finding it fixes goes away.
  local fix_line, fix_col = at(9, '4O')
  vim.api.nvim_buf_set_text(buf, fix_line, fix_col + 1, fix_line, fix_col + 2, {})
  local gone = vim.wait(5000, function() return diagnostic('number-junk') == nil end, 20)
  check('fixing 4O clears its finding', gone and diagnostic('hex-prefix') ~= nil)

  -- Completion at the end of a new line.
  local function completion_labels(line_text)
    local last = vim.api.nvim_buf_line_count(buf)
    vim.api.nvim_buf_set_lines(buf, last, last, true, { line_text })
    vim.api.nvim_win_set_cursor(0, { last + 1, #line_text })
    local answers = vim.lsp.buf_request_sync(buf, 'textDocument/completion', vim.lsp.util.make_position_params(), 5000)
    local words = {}
    for _, answer in pairs(answers or {}) do
      local items = answer.result and (answer.result.items or answer.result) or {}
      for _, item in ipairs(items) do
        table.insert(words, item.label)
        if item.insertText then table.insert(words, item.insertText) end
        if item.textEdit then table.insert(words, item.textEdit.newText) end
      end
    end
    return words
  end
  local completions = {
    { 'keywords after *', '*Res', 'Resolution' },
    { 'entries after a default', '*DefaultInputSlot "', 'トレイ１' },
    { 'check names in a directive', '; qtrc: disable=number', 'number-junk' },
  }
  for _, c in ipairs(completions) do
    local words = completion_labels(c[2])
    local found = false
    for _, w in ipairs(words) do
      found = found or w:find(c[3], 1, true) ~= nil
    end
    check('completion of ' .. c[1], found, vim.inspect(words))
  end

  -- A second set-up's settings reach the running server.
  require('qtrc').setup({ cmd = { vim.env.QTRC, 'lsp' }, debounce = 0, lint_disable = { 'hex-prefix' } })
  local quiet = vim.wait(5000, function() return diagnostic('hex-prefix') == nil end, 20)
  check('a new set-up gives the running server its settings', quiet and diagnostic('default-unmatched') ~= nil)

  -- :QtrcRestart: a new server, with the settings as they are now.
  local old_ids = vim.tbl_map(function(c) return c.id end, vim.lsp.buf_get_clients(buf))
  vim.cmd('QtrcRestart')
  local new_id
  vim.wait(10000, function()
    for _, client in pairs(vim.lsp.buf_get_clients(buf)) do
      if not vim.tbl_contains(old_ids, client.id) and not client.is_stopped() then new_id = client.id end
    end
    return new_id ~= nil
  end, 20)
  check(':QtrcRestart attaches a new server', new_id ~= nil, vim.inspect(old_ids))
  if not new_id then return end
  -- Its own findings, not those the old one left.
  local function codes_of_new()
    local codes = {}
    for _, d in ipairs(vim.diagnostic.get(buf, { namespace = vim.lsp.diagnostic.get_namespace(new_id) })) do
      codes[d.code] = true
    end
    return codes
  end
  local again = vim.wait(10000, function() return codes_of_new()['default-unmatched'] ~= nil end, 20)
  check('the new server reports, with the settings kept', again and not codes_of_new()['hex-prefix'],
    vim.inspect(codes_of_new()))

  -- A description of 5 000 findings: every one in vim.diagnostic.get and
  -- the location list, but signs and virtual text only up to many_findings.
  local many = 5000
  local many_path = vim.fn.tempname() .. '.txt'
  local lines = { '*FriendlyName "Many"' }
  for i = 1, many do
    table.insert(lines, '*Versoin ' .. i)
  end
  vim.fn.writefile(lines, many_path)

  -- Handler times, printed only: they depend on the machine.
  local publishes = {}
  local default_publish = vim.lsp.handlers['textDocument/publishDiagnostics']
  vim.lsp.handlers['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
    local start = vim.loop.hrtime()
    default_publish(err, result, ctx, config)
    table.insert(publishes, { n = #result.diagnostics, ms = (vim.loop.hrtime() - start) / 1e6 })
  end
  local function report_publish(what)
    local last = publishes[#publishes]
    if last then
      io.stdout:write(string.format('# publish of %d findings, %s: %.1f ms\n', last.n, what, last.ms))
    end
  end

  vim.o.hidden = true
  vim.cmd('edit ' .. vim.fn.fnameescape(many_path))
  local big = vim.api.nvim_get_current_buf()
  local in_big = vim.wait(20000, function() return #vim.diagnostic.get(big) == many end, 20)
  check('every one of 5 000 findings is in vim.diagnostic.get', in_big
    and #vim.tbl_filter(function(d) return d.code == 'unknown-keyword' end, vim.diagnostic.get(big)) == many,
    tostring(#vim.diagnostic.get(big)))
  report_publish('signs left out')
  vim.diagnostic.setloclist({ open = false })
  check('every finding is in the location list', #vim.fn.getloclist(0) == many, tostring(#vim.fn.getloclist(0)))

  local function signs(b)
    local placed = vim.fn.sign_getplaced(b, { group = '*' })[1]
    return placed and #placed.signs or 0
  end
  local function marks(b, which)
    local ns = vim.diagnostic.get_namespace(vim.lsp.diagnostic.get_namespace(new_id)).user_data[which]
    return ns and #vim.api.nvim_buf_get_extmarks(b, ns, 0, -1, {}) or 0
  end
  -- Virtual text is a mark a line: only whether there is any is compared.
  local function shown(b)
    return { signs = signs(b), virtual_text = marks(b, 'virt_text_ns') > 0, underline = marks(b, 'underline_ns') }
  end

  -- (case, buffer, many_findings, the user's own signs, signs shown, virtual text shown)
  local cases = {
    { 'a small file', buf, 500, true, true, true },
    { 'a file of 5 000 findings', big, 500, true, false, false },
    { 'a file of 5 000 findings with many_findings = false', big, false, true, true, true },
    { 'a small file above many_findings = 2', buf, 2, true, false, false },
    { 'a small file, the user\'s own signs = false', buf, 500, false, false, true },
  }
  for _, c in ipairs(cases) do
    local name, b, limit, user_signs, with_signs, with_text = unpack(c)
    vim.diagnostic.config({ signs = user_signs })
    require('qtrc').setup({ cmd = { vim.env.QTRC, 'lsp' }, debounce = 0, lint_disable = { 'hex-prefix' }, many_findings = limit })
    local n = #vim.diagnostic.get(b)
    local want = {
      signs = with_signs and n or 0,
      virtual_text = with_text,
      underline = n,
    }
    vim.wait(5000, function() return vim.deep_equal(shown(b), want) end, 20)
    check(name .. ': ' .. vim.inspect(want, { newline = ' ', indent = '' }), vim.deep_equal(shown(b), want),
      vim.inspect(shown(b), { newline = ' ', indent = '' }))
  end
  vim.diagnostic.config({ signs = true })

  -- An edit in the large file, with and without the limit.
  for _, limit in ipairs({ 500, false }) do
    require('qtrc').setup({ cmd = { vim.env.QTRC, 'lsp' }, debounce = 0, lint_disable = { 'hex-prefix' }, many_findings = limit })
    local before = #vim.diagnostic.get(big)
    local count = #publishes
    vim.api.nvim_buf_set_lines(big, 1, 2, true, {})
    local again_big = vim.wait(10000, function() return #vim.diagnostic.get(big) == before - 1 end, 20)
    check('an edit in the large file is checked again (many_findings = ' .. tostring(limit) .. ')', again_big,
      tostring(#vim.diagnostic.get(big)))
    if #publishes > count then
      report_publish(limit and 'signs left out' or 'with signs')
    end
  end
  vim.fn.delete(many_path)
end)
