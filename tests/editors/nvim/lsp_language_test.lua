-- The server's language in Neovim, through editors/nvim: the language of
-- Neovim's own messages (:language messages) when the server starts, or
-- the set-up's `locale`. The expected words are `qtrc lint`'s in the same
-- language (the catalog's, whatever the translation says now).
-- Environment: QTRC (the program); Neovim started in the C.UTF-8 locale
-- with no LANGUAGE.
local harness = dofile(vim.env.NVIM_TESTS .. '/harness.lua')
local check = harness.check

local text = { '*PPM fast', '*Thing 1', '*Flags 1F' }

-- `qtrc lint`'s message for each check on the text, under `env`.
local function lint_messages(env)
  local file = vim.fn.tempname() .. '.txt'
  vim.fn.writefile(text, file)
  local out = vim.fn.system({ 'env', '-u', 'LC_ALL', '-u', 'LANGUAGE', '-u', 'LC_MESSAGES', 'LANG=C.UTF-8', env,
    vim.env.QTRC, 'lint', '--color', 'never', file })
  vim.fn.delete(file)
  local messages = {}
  for line in out:gmatch('[^\n]+') do
    local message, code = line:match('^.-:%d+:%d+: [^:]+: (.*) %[([%w-]+)%]$')
    if code then messages[code] = message end
  end
  return messages
end

local japanese = lint_messages('LANGUAGE=ja')
local english = lint_messages('LANGUAGE=en')
-- Japanese characters are three UTF-8 bytes from E3 to E9.
local function is_japanese(s) return s:find('[\227-\233][\128-\191][\128-\191]') ~= nil end

harness.run(function()
  check('qtrc lint says the findings in Japanese under LANGUAGE=ja',
    japanese['malformed-number'] and is_japanese(japanese['malformed-number']) and english['malformed-number']
      and not is_japanese(english['malformed-number']), vim.inspect({ japanese, english }))

  local file = vim.fn.tempname() .. '.txt'
  vim.fn.writefile(text, file)
  local buf

  -- lang: :language messages; server_env: the server's LC_MESSAGES when
  -- it is not what Neovim leaves (as a wrapper might give it); locale: the
  -- set-up's; sent: initialize's locale; words: what the findings say.
  local cases = {
    { name = ':language messages ja_JP.UTF-8', lang = 'ja_JP.UTF-8', sent = 'ja_JP.UTF-8', words = japanese },
    { name = ':language messages C', lang = 'C', sent = 'en', words = english },
    { name = 'a server whose environment says English', lang = 'ja_JP.UTF-8', server_env = 'C',
      sent = 'ja_JP.UTF-8', words = japanese },
    { name = 'the set-up\'s locale over :language messages', lang = 'C', locale = 'ja', sent = 'ja', words = japanese },
    -- As gettext, and so Neovim itself, reads them: $LANGUAGE first.
    { name = 'LANGUAGE=en_US:en over :language messages ja_JP.UTF-8', lang = 'ja_JP.UTF-8', language = 'en_US:en',
      sent = 'en_US', words = english },
  }
  for _, c in ipairs(cases) do
    local name, messages_locale, server_lc_messages, setup_locale, sent, words =
      c.name, c.lang, c.server_env, c.locale, c.sent, c.words
    vim.cmd('language messages ' .. messages_locale)
    if server_lc_messages then vim.env.LC_MESSAGES = server_lc_messages end
    vim.env.LANGUAGE = c.language
    require('qtrc').setup({ cmd = { vim.env.QTRC, 'lsp' }, debounce = 0, locale = setup_locale })
    local params = {}
    require('qtrc').client_config().before_init(params, {})
    check(name .. ': initialize\'s locale is ' .. sent, params.locale == sent, tostring(params.locale))

    local old = {}
    if buf then
      for _, client in pairs(vim.lsp.buf_get_clients(buf)) do old[client.id] = true end
      vim.cmd('QtrcRestart')
    else
      vim.cmd('edit ' .. vim.fn.fnameescape(file))
      buf = vim.api.nvim_get_current_buf()
    end
    local id
    local function findings()
      for _, client in pairs(vim.lsp.buf_get_clients(buf)) do
        if not old[client.id] and not client.is_stopped() then id = client.id end
      end
      return id and vim.diagnostic.get(buf, { namespace = vim.lsp.diagnostic.get_namespace(id) }) or {}
    end
    vim.wait(10000, function() return #findings() == 3 end, 20)
    local got, want = {}, {}
    for _, d in ipairs(findings()) do
      got[d.code] = d.message
      want[d.code] = words[d.code]
      if d.source ~= 'qtrc' then got[d.code] = 'source ' .. tostring(d.source) end
    end
    check(name .. ': the findings in its words, codes and source unchanged',
      vim.tbl_count(got) == 3 and vim.deep_equal(got, want), vim.inspect({ got = got, want = want }))
  end
  vim.fn.delete(file)
end)
