/*
 * Hands the refresh callback on to qkFollowTexts for the given widget.
 */
#include "shell/shell_texts.h"

#include "qk_ui/l10n/live_texts.h"

namespace qk {

void followShellTexts(QWidget* widget, std::function<void()> refresh) { qkFollowTexts(widget, std::move(refresh)); }

}  // namespace qk
