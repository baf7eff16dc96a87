// qtrc lsp: the language server (the lsp room), started by an editor. It
// takes no options: its settings come from the editor.
#include "command_table.h"

#include "lsp_server.h"

CommandRun SetUpLsp(CLI::App*) {
    return [](const Terminal&, std::ostream&, std::ostream& err) { return RunLanguageServer(err); };
}
