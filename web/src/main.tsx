// The stylesheets, each beside what it styles, in the order of the cascade: tokens, base rules and
// shared controls first, then the areas, where a later rule may override an earlier one of the same
// weight. Imported here rather than by the components, so that the order stays this one however
// the modules import each other. Written for Chromium 102: no nesting, :has, color-mix or container
// queries.
import './common/tokens.css';
import './common/base.css';
import './common/controls.css';
import './app/boot.css';
import './vault/conflictBar.css';
import './dialogs/frame.css';
import './vault/fileTree.css';
import './app/workspace.css';
import './editor/editor.css';
import './preview/preview.css';
import './dialogs/markdownGuide.css';
import './wechat/settings/settings.css';
import './wechat/draftbox/draftBox.css';
import './import/import.css';
import './agent/panel/panel.css';
import './themes/typesetPopover.css';
import './wechat/publish.css';
import './update/update.css';
import { boot } from './app';

void boot();
