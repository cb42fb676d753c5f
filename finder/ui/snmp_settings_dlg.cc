/*
 * Presents SNMP version and credential settings in a Qt dialog whose values and rules live in
 * SettingsDialogLogic. Build creates the widgets and connects each user action to a logic method.
 * The logic pushes the whole view back through Show, which sets every widget's value and enabled
 * state. Build must run before the logic exists, because the logic receives this dialog as its
 * SettingsWindow. OK goes through accept, so the logic's Ok decides whether the dialog closes.
 */
#include "finder/ui/snmp_settings_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desktop/qt/qt_screen.h"
#include "finder/ui/qt_text.h"

namespace finder::ui {
namespace {

// Texts of this dialog that its design gives no number.
constexpr uint32_t kVersionGroup = 13001, kV1 = 13002, kV3 = 13003, kV1V3 = 13004,
                   kCommunity = 13005, kCredentials = 13006, kIdFile = 13007,
                   kTyped = 13008, kUser = 13009, kAuthProtocol = 13010,
                   kAuthPassword = 13011, kPrivProtocol = 13012,
                   kPrivPassword = 13013, kBrowse = 13014, kRestore = 13015;

// Replaces a line edit's text only when it differs, keeping the cursor clamped to the new length;
// for example, cursor 7 with new text "abc" leaves the cursor at 3. Skipping equal text keeps the
// cursor steady while the user types and the logic echoes the value back. setText does not emit
// textEdited, so this never calls the logic again.
void SetText(QLineEdit* edit, const std::string& text) {
  QString q = Q(text);
  if (edit->text() == q) return;
  int cursor = std::min(edit->cursorPosition(), static_cast<int>(q.size()));
  edit->setText(q);
  edit->setCursorPosition(cursor);
}

}  // namespace

// When no screen is passed, the dialog builds its own QtScreen and keeps it in own_screen_ for its
// lifetime; a screen passed in is only referred to.
CSNMPSettingsDlg::CSNMPSettingsDlg(const Texts& texts, int product_code,
                                   bool v3_allowed, bool declares_community,
                                   CSNMPRegistry store, IdFileLibrary id_files,
                                   desktop::Screen* screen, QWidget* parent)
    : QDialog(parent) {
  setObjectName("CSNMPSettingsDlg");
  if (!screen) {
    own_screen_ = std::make_unique<desktop::QtScreen>(texts, this,
                                                      desktop::kFinderButtons);
    screen = own_screen_.get();
  }
  Build(texts);
  // logic_ must exist before any user action, since every connected lambda calls through it; the
  // constructor sets it before the dialog can be shown.
  logic_ = std::make_unique<SettingsDialogLogic>(product_code, v3_allowed,
                                                 declares_community, std::move(store),
                                                 std::move(id_files), texts,
                                                 static_cast<SettingsWindow&>(*this),
                                                 *screen);
  // Init runs last, when both the widgets and the logic exist.
  logic_->Init();
}

CSNMPSettingsDlg::~CSNMPSettingsDlg() = default;

// Every widget gets this dialog or a group box as parent, so Qt deletes them with the dialog; the
// raw pointer members are not deleted here.
void CSNMPSettingsDlg::Build(const Texts& texts) {
  setWindowTitle(Q(texts, text::kSnmpSettingsCaption));

  auto* version_box = new QGroupBox(Q(texts, kVersionGroup), this);
  v1_ = new QRadioButton(Q(texts, kV1), version_box);
  v1_->setObjectName("v1");
  v3_ = new QRadioButton(Q(texts, kV3), version_box);
  v3_->setObjectName("v3");
  v1v3_ = new QRadioButton(Q(texts, kV1V3), version_box);
  v1v3_->setObjectName("v1v3");
  versions_ = new QButtonGroup(this);
  // Button ids are the logic's version indices, so idClicked passes an index straight to
  // SetVersionIndex.
  versions_->addButton(v1_, kVersionIndexV1);
  versions_->addButton(v3_, kVersionIndexV3);
  versions_->addButton(v1v3_, kVersionIndexV1V3);
  auto* version_row = new QHBoxLayout(version_box);
  version_row->addWidget(v1_);
  version_row->addWidget(v3_);
  version_row->addWidget(v1v3_);
  version_row->addStretch();

  community_label_ = new QLabel(Q(texts, kCommunity), this);
  community_ = new QLineEdit(this);
  community_->setObjectName("community");
  // The edit itself stops input at kCommunityMaxChars characters.
  community_->setMaxLength(static_cast<int>(kCommunityMaxChars));
  community_label_->setBuddy(community_);

  v3_group_ = new QGroupBox(Q(texts, kCredentials), this);
  option_file_ = new QRadioButton(Q(texts, kIdFile), v3_group_);
  option_file_->setObjectName("optionIdFile");
  option_typed_ = new QRadioButton(Q(texts, kTyped), v3_group_);
  option_typed_->setObjectName("optionTyped");
  auto* options = new QButtonGroup(this);
  // The option ids are the values that SetOption receives and that Show compares against
  // kOptionIdFile.
  options->addButton(option_file_, kOptionIdFile);
  options->addButton(option_typed_, kOptionTyped);
  id_file_ = new QLineEdit(v3_group_);
  id_file_->setObjectName("idFile");
  // The ID file path cannot be typed; it changes only when Show sets it.
  id_file_->setReadOnly(true);
  id_file_->setMinimumWidth(220);
  browse_ = new QPushButton(Q(texts, kBrowse), v3_group_);
  browse_->setObjectName("browse");
  user_label_ = new QLabel(Q(texts, kUser), v3_group_);
  user_ = new QLineEdit(v3_group_);
  user_->setObjectName("user");
  auth_protocol_label_ = new QLabel(Q(texts, kAuthProtocol), v3_group_);
  auth_protocol_ = new QComboBox(v3_group_);
  auth_protocol_->setObjectName("authProtocol");
  // The item order is the index contract: a combo row is what SetAuthIndex receives and what
  // auth_index selects. The privacy combo works the same way with SetPrivIndex and priv_index.
  auth_protocol_->addItems({Q(texts, text::kAuthMd5), Q(texts, text::kAuthSha)});
  auth_password_label_ = new QLabel(Q(texts, kAuthPassword), v3_group_);
  auth_password_ = new QLineEdit(v3_group_);
  auth_password_->setObjectName("authPassword");
  auth_password_->setEchoMode(QLineEdit::Password);
  priv_protocol_label_ = new QLabel(Q(texts, kPrivProtocol), v3_group_);
  priv_protocol_ = new QComboBox(v3_group_);
  priv_protocol_->setObjectName("privProtocol");
  priv_protocol_->addItems({Q(texts, text::kPrivNone), Q(texts, text::kPrivDes),
                            Q(texts, text::kPrivAes)});
  priv_password_label_ = new QLabel(Q(texts, kPrivPassword), v3_group_);
  priv_password_ = new QLineEdit(v3_group_);
  priv_password_->setObjectName("privPassword");
  priv_password_->setEchoMode(QLineEdit::Password);
  user_label_->setBuddy(user_);
  auth_protocol_label_->setBuddy(auth_protocol_);
  auth_password_label_->setBuddy(auth_password_);
  priv_protocol_label_->setBuddy(priv_protocol_);
  priv_password_label_->setBuddy(priv_password_);

  auto* grid = new QGridLayout(v3_group_);
  // Column 0 stays empty and 18 pixels wide to indent the fields under the two radio buttons,
  // which span all three columns.
  grid->setColumnMinimumWidth(0, 18);
  grid->addWidget(option_file_, 0, 0, 1, 3);
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(id_file_, 1);
  file_row->addWidget(browse_);
  grid->addLayout(file_row, 1, 1, 1, 2);
  grid->addWidget(option_typed_, 2, 0, 1, 3);
  int row = 3;
  // Credential rows start at row 3, under the typed option, with labels in column 1 and fields in
  // column 2; column 2 takes the spare width.
  for (auto [label, field] : {std::pair<QLabel*, QWidget*>{user_label_, user_},
                              {auth_protocol_label_, auth_protocol_},
                              {auth_password_label_, auth_password_},
                              {priv_protocol_label_, priv_protocol_},
                              {priv_password_label_, priv_password_}}) {
    grid->addWidget(label, row, 1);
    grid->addWidget(field, row, 2);
    ++row;
  }
  grid->setColumnStretch(2, 1);

  restore_ = new QPushButton(Q(texts, kRestore), this);
  restore_->setObjectName("restoreDefault");
  ok_ = new QPushButton(Q(texts, text::kOk), this);
  ok_->setObjectName("ok");
  ok_->setDefault(true);
  cancel_ = new QPushButton(Q(texts, text::kCancel), this);
  cancel_->setObjectName("cancel");

  auto* community_row = new QHBoxLayout;
  community_row->addWidget(community_label_);
  community_row->addWidget(community_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(restore_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(version_box);
  layout->addLayout(community_row);
  layout->addWidget(v3_group_);
  layout->addSpacing(4);
  layout->addLayout(buttons);
  // The dialog is fixed at its layout's size hint, so the user cannot resize it; it resizes itself
  // when contents change.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Only user actions reach the logic: idClicked, textEdited and activated are not emitted when
  // Show sets widgets programmatically. This stops the logic from being called back while it
  // updates the view.
  connect(versions_, &QButtonGroup::idClicked, this,
          [this](int id) { logic_->SetVersionIndex(id); });
  connect(options, &QButtonGroup::idClicked, this,
          [this](int id) { logic_->SetOption(id); });
  connect(community_, &QLineEdit::textEdited, this,
          [this](const QString& t) { logic_->EditCommunity(S(t)); });
  connect(user_, &QLineEdit::textEdited, this,
          [this](const QString& t) { logic_->EditUser(S(t)); });
  connect(auth_password_, &QLineEdit::textEdited, this,
          [this](const QString& t) { logic_->EditAuthPassword(S(t)); });
  connect(priv_password_, &QLineEdit::textEdited, this,
          [this](const QString& t) { logic_->EditPrivPassword(S(t)); });
  connect(auth_protocol_, &QComboBox::activated, this,
          [this](int i) { logic_->SetAuthIndex(i); });
  connect(priv_protocol_, &QComboBox::activated, this,
          [this](int i) { logic_->SetPrivIndex(i); });
  connect(browse_, &QPushButton::clicked, this, [this] { logic_->Browse(); });
  connect(restore_, &QPushButton::clicked, this, [this] { logic_->RestoreDefault(); });
  // OK uses the overridden accept rather than QDialog::accept; Cancel closes at once.
  connect(ok_, &QPushButton::clicked, this, &CSNMPSettingsDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CSNMPSettingsDlg::Show(const SettingsView& v) {
  QRadioButton* version[] = {v1_, v3_, v1v3_};
  // The array is indexed by version_index, so its order must follow the version indices; an index
  // outside the range leaves the buttons as they were.
  if (v.version_index >= kVersionIndexV1 && v.version_index <= kVersionIndexV1V3)
    version[v.version_index]->setChecked(true);
  // Only the v3 and v1v3 buttons can be disabled; v1 stays enabled.
  v3_->setEnabled(v.v3_radios_enabled);
  v1v3_->setEnabled(v.v3_radios_enabled);
  SetText(community_, v.community);
  community_->setEnabled(v.community_enabled);
  community_label_->setEnabled(v.community_enabled);

  // A disabled group greys every widget inside it whatever the flags below say; those flags take
  // effect only while the group is enabled.
  v3_group_->setEnabled(v.options_enabled);
  (v.option == kOptionIdFile ? option_file_ : option_typed_)->setChecked(true);
  // Set directly rather than through SetText, because the field is read-only and has no typing
  // cursor to keep.
  id_file_->setText(Q(v.id_file));
  id_file_->setEnabled(v.id_file_enabled);
  browse_->setEnabled(v.id_file_enabled);
  for (QWidget* w : std::initializer_list<QWidget*>{
           user_label_, user_, auth_protocol_label_, auth_protocol_,
           auth_password_label_, auth_password_, priv_protocol_label_, priv_protocol_})
    w->setEnabled(v.credentials_enabled);
  priv_password_label_->setEnabled(v.priv_password_enabled);
  priv_password_->setEnabled(v.priv_password_enabled);
  SetText(user_, v.user);
  SetText(auth_password_, v.auth_password);
  SetText(priv_password_, v.priv_password);
  // setCurrentIndex does not emit activated, so the logic is not called back.
  auth_protocol_->setCurrentIndex(v.auth_index);
  priv_protocol_->setCurrentIndex(v.priv_index);
  ok_->setEnabled(v.ok_enabled);
}

void CSNMPSettingsDlg::FocusCommunity() {
  // Selecting all the text means the next keystroke replaces the whole community name.
  community_->setFocus();
  community_->selectAll();
}

void CSNMPSettingsDlg::accept() {
  if (!ok_->isEnabled()) return;  // Enter while OK is greyed
  // The dialog closes only when the logic's Ok returns true; otherwise it stays open with the
  // user's values.
  if (logic_->Ok()) QDialog::accept();
}

}  // namespace finder::ui
