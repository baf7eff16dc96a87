-- Starts `qtrc lsp` for printer description files (filetype
-- qtr_description) in Neovim 0.7 and later:
--   require('qtrc').setup({ cmd = { 'qtrc', 'lsp' }, charset = 'cp932' })
local M = {}

M.filetype = 'qtr_description'

local defaults = {
  cmd = { 'qtrc', 'lsp' },
  -- The bytes the driver gets from the text: 'cp932' or 'utf-8'.
  charset = 'cp932',
  -- Lint checks not to report, as `qtrc lint --disable` takes them.
  lint_disable = {},
  -- Milliseconds Neovim gathers edits before it sends them.
  debounce = 150,
  on_attach = nil,
  capabilities = nil,
}

local options = vim.deepcopy(defaults)
local client_id = nil -- Neovim 0.7: the one client every description shares

-- The server's `qtrc` settings: sent at start and given back when it asks.
local function server_settings()
  return { charset = options.charset, lint = { disable = options.lint_disable } }
end

function M.client_config()
  return {
    name = 'qtrc',
    cmd = options.cmd,
    root_dir = vim.fn.getcwd(),
    init_options = server_settings(),
    settings = { qtrc = server_settings() },
    flags = { debounce_text_changes = options.debounce },
    on_attach = options.on_attach,
    capabilities = options.capabilities,
  }
end

function M.attach(bufnr)
  if vim.lsp.start then
    -- 0.8 and later reuse the running client of the same name and folder.
    return vim.lsp.start(M.client_config(), { bufnr = bufnr })
  end
  local client = client_id and vim.lsp.get_client_by_id(client_id)
  if not client or client.is_stopped() then
    client_id = vim.lsp.start_client(M.client_config())
    if not client_id then
      return nil
    end
  end
  vim.lsp.buf_attach_client(bufnr, client_id)
  return client_id
end

function M.setup(opts)
  options = vim.tbl_extend('force', vim.deepcopy(defaults), opts or {})
  local group = vim.api.nvim_create_augroup('qtrc_lsp', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = M.filetype,
    callback = function(event)
      M.attach(event.buf)
    end,
  })
  -- Descriptions opened before the set-up ran.
  for _, bufnr in ipairs(vim.api.nvim_list_bufs()) do
    if vim.api.nvim_buf_is_loaded(bufnr) and vim.bo[bufnr].filetype == M.filetype then
      M.attach(bufnr)
    end
  end
end

return M
