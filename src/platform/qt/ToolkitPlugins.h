#pragma once
// What the toolkit would load because the environment or the command line asks for it.

namespace tw::qt {

// Removes, before the application object exists, every variable and argument through which
// the toolkit takes a plugin's folder or a plugin's name from the user; it then loads only
// the plugins installed with it. For a process in secure-execution mode (started set-user-id
// or set-group-id), where the user's word must not choose code that runs with rights the
// user does not have. The program's own arguments all start with '/', so none of them is
// taken for the toolkit's.
void ForgetPluginChoices(int& argc, char** argv);

}  // namespace tw::qt
