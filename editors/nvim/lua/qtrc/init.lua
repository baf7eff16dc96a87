-- Starts `qtrc lsp` for printer description files (filetype
-- qtr_description) in Neovim 0.7 and later:
--   require('qtrc').setup({ cmd = { 'qtrc', 'lsp' }, charset = 'cp932' })
-- Calling setup again gives a running server the new settings;
-- :QtrcRestart starts it anew (after a new cmd, a new qtrc, or another
-- :language messages).
local M = {}

M.filetype = 'qtr_description'

local defaults = {
  cmd = { 'qtrc', 'lsp' },
  -- The bytes the driver gets from the text: 'cp932' or 'utf-8'.
  charset = 'cp932',
  -- Lint checks not to report, as `qtrc lint --disable` takes them.
  lint_disable = {},
  -- The hover on a keyword ends with a link to the statement's bytes in
  -- the page of the image (qtrc dump --format html); gx on it in the hover
  -- window opens it. false: no link, and no page written.
  image_page = true,
  -- Milliseconds Neovim gathers edits before it sends them.
  debounce = 150,
  -- Above this many findings in a buffer its findings get no signs and no
  -- virtual text (underlines only, and not redrawn while inserting): placing
  -- thousands of signs stalls Neovim on every edit. false: no limit.
  many_findings = 500,
  -- The language of the server's messages ('ja', 'en'); nil: the one
  -- Neovim's own messages are in (:language messages). Taken when the
  -- server starts.
  locale = nil,
  on_attach = nil,
  capabilities = nil,
}

local options = vim.deepcopy(defaults)
local client_id = nil -- Neovim 0.7: the one client every description shares

-- The server's `qtrc` settings: sent at start and given back when it asks.
local function server_settings()
  return {
    charset = options.charset,
    lint = { disable = options.lint_disable },
    hover = { imagePage = options.image_page },
  }
end

-- The language Neovim's own messages are in, as gettext picks it: English
-- in the C locale, else the first of $LANGUAGE when it is set, else the
-- message locale (v:lang, which :language messages sets). The server
-- inherits the same variables, but not through every cmd (a wrapper, ssh):
-- initialize's locale reaches it whatever starts it.
function M.message_language()
  local lang = vim.v.lang or ''
  local name = lang:match('^[^.@]*')
  if name == '' or name == 'C' or name == 'POSIX' then
    return 'en'
  end
  local list = vim.env.LANGUAGE
  if list and list ~= '' then
    return list:match('^[^:]*')
  end
  return lang
end

function M.client_config()
  return {
    name = 'qtrc',
    cmd = options.cmd,
    root_dir = vim.fn.getcwd(),
    -- Neovim 0.7's client sends no locale of its own; a later one's stays.
    before_init = function(params)
      if params.locale == nil then
        params.locale = options.locale or M.message_language()
      end
    end,
    init_options = server_settings(),
    settings = { qtrc = server_settings() },
    flags = { debounce_text_changes = options.debounce },
    on_attach = options.on_attach,
    capabilities = options.capabilities,
  }
end

local function has_many_findings(namespace, bufnr)
  local limit = options.many_findings
  return limit and #vim.diagnostic.get(bufnr, { namespace = namespace }) > limit
end

-- An option of the client's diagnostics that is off in a buffer with many
-- findings and otherwise what the user's own vim.diagnostic.config says.
local function unless_many(option)
  return function(namespace, bufnr)
    if has_many_findings(namespace, bufnr) then
      return false
    end
    local value = vim.diagnostic.config()[option]
    if type(value) == 'function' then
      value = value(namespace, bufnr)
    end
    return value
  end
end

local configured_namespaces = {}

-- The client's own diagnostic namespace: every other option stays the
-- user's, and a handler the user gave (vim.lsp.with) still overrides these.
local function configure_diagnostics(id)
  local namespace = vim.lsp.diagnostic.get_namespace(id)
  if configured_namespaces[namespace] then
    return
  end
  configured_namespaces[namespace] = true
  vim.diagnostic.config({
    signs = unless_many('signs'),
    virtual_text = unless_many('virtual_text'),
    update_in_insert = unless_many('update_in_insert'),
  }, namespace)
end

function M.attach(bufnr)
  if vim.lsp.start then
    -- 0.8 and later reuse the running client of the same name and folder.
    local id = vim.lsp.start(M.client_config(), { bufnr = bufnr })
    if id then
      configure_diagnostics(id)
    end
    return id
  end
  local client = client_id and vim.lsp.get_client_by_id(client_id)
  if not client or client.is_stopped() then
    client_id = vim.lsp.start_client(M.client_config())
    if not client_id then
      return nil
    end
    configure_diagnostics(client_id)
  end
  vim.lsp.buf_attach_client(bufnr, client_id)
  return client_id
end

-- The running qtrc clients.
local function running_clients()
  local found = {}
  for _, client in pairs(vim.lsp.get_active_clients()) do
    if client.name == 'qtrc' and not client.is_stopped() then
      table.insert(found, client)
    end
  end
  return found
end

local function description_buffers()
  local found = {}
  for _, bufnr in ipairs(vim.api.nvim_list_bufs()) do
    if vim.api.nvim_buf_is_loaded(bufnr) and vim.bo[bufnr].filetype == M.filetype then
      table.insert(found, bufnr)
    end
  end
  return found
end

-- Stops the server and starts a new one, with the options as they are,
-- for every description that is open.
function M.restart()
  local stopping = running_clients()
  for _, client in ipairs(stopping) do
    client.stop()
  end
  -- A client that is still stopping would be taken again.
  vim.wait(5000, function()
    for _, client in ipairs(stopping) do
      if not client.is_stopped() then
        return false
      end
    end
    return true
  end, 20)
  client_id = nil
  for _, bufnr in ipairs(description_buffers()) do
    M.attach(bufnr)
  end
end

function M.setup(opts)
  options = vim.tbl_extend('force', vim.deepcopy(defaults), opts or {})
  -- A server already running takes the new settings as they are.
  for _, client in ipairs(running_clients()) do
    client.config.settings = { qtrc = server_settings() }
    client.notify('workspace/didChangeConfiguration', { settings = client.config.settings })
  end
  -- Findings shown already follow a new many_findings.
  for namespace in pairs(configured_namespaces) do
    for _, bufnr in ipairs(description_buffers()) do
      vim.diagnostic.show(namespace, bufnr)
    end
  end
  vim.api.nvim_create_user_command('QtrcRestart', M.restart, { desc = 'Start the qtrc language server anew' })
  local group = vim.api.nvim_create_augroup('qtrc_lsp', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = M.filetype,
    callback = function(event)
      M.attach(event.buf)
    end,
  })
  -- Descriptions opened before the set-up ran.
  for _, bufnr in ipairs(description_buffers()) do
    M.attach(bufnr)
  end
end

return M
