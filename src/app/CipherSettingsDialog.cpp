/*
 * Edits one CipherSettings value, either as a preset or field by field. setSettings() loads the
 * controls and settings() reads them back. A change in a field ends in fieldsChanged(), which asks
 * settings().problem() and turns OK on or off; a change of preset goes through presetChosen()
 * first, which fills and locks the fields. While m_filling is set both handlers return at once, so
 * code that fills controls must have the checks run afterwards. The page number order has no
 * control and travels in m_pageNumberOrder.
 */
#include "app/CipherSettingsDialog.h"

#include "cipher/CipherKey.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// The presets the dialog offers, in its list's order; 自定义 follows them.
constexpr std::array kPresets{CipherPreset::SqlCipher4, CipherPreset::SqlCipher3,
                              CipherPreset::SqlCipher2, CipherPreset::SqlCipher1};
// Item data for 自定义 in the preset list and also for 无 in the HMAC list, so it must differ from the
// number of each enum value offered there.
constexpr int kCustom = -1;

constexpr std::array kAlgorithms{CipherAlgorithm::Sha1, CipherAlgorithm::Sha256,
                                 CipherAlgorithm::Sha512};

// The item of `box` whose data is `value` (its first item when none is).
void selectData(QComboBox* box, int value) {
    // findData gives -1 for a missing value, and index -1 would leave the box without a selection,
    // its currentData() then reading as 0. A page size of 1000, for example, shows as 512.
    box->setCurrentIndex(std::max(0, box->findData(value)));
}

} // namespace

CipherSettingsDialog::CipherSettingsDialog(const CipherSettings& initial, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CipherSettings"));
    setWindowTitle(tr("加密设置"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    presetBox = new QComboBox(this);
    presetBox->setObjectName(QStringLiteral("CipherPreset"));
    for (CipherPreset p : kPresets)
        presetBox->addItem(cipherPresetLabel(p), static_cast<int>(p));
    presetBox->addItem(tr("自定义"), kCustom);
    form->addRow(tr("格式："), presetBox);

    pageSizeBox = new QComboBox(this);
    pageSizeBox->setObjectName(QStringLiteral("CipherPageSize"));
    for (int size = 512; size <= 65536; size *= 2)
        pageSizeBox->addItem(QString::number(size), size);
    form->addRow(tr("页大小："), pageSizeBox);

    kdfIterBox = new QSpinBox(this);
    kdfIterBox->setObjectName(QStringLiteral("CipherKdfIter"));
    // Needed because a spin box stops at 99 by default, which would cut down larger iteration
    // counts set later.
    kdfIterBox->setRange(1, std::numeric_limits<int>::max());
    kdfIterBox->setGroupSeparatorShown(false);
    form->addRow(tr("密钥派生迭代次数："), kdfIterBox);

    kdfAlgorithmBox = new QComboBox(this);
    kdfAlgorithmBox->setObjectName(QStringLiteral("CipherKdfAlgorithm"));
    hmacAlgorithmBox = new QComboBox(this);
    hmacAlgorithmBox->setObjectName(QStringLiteral("CipherHmacAlgorithm"));
    for (CipherAlgorithm a : kAlgorithms) {
        kdfAlgorithmBox->addItem(cipherAlgorithmName(a), static_cast<int>(a));
        hmacAlgorithmBox->addItem(cipherAlgorithmName(a), static_cast<int>(a));
    }
    hmacAlgorithmBox->addItem(tr("无"), kCustom);
    form->addRow(tr("密钥派生算法："), kdfAlgorithmBox);
    form->addRow(tr("HMAC 算法："), hmacAlgorithmBox);

    plaintextHeaderBox = new QSpinBox(this);
    plaintextHeaderBox->setObjectName(QStringLiteral("CipherPlaintextHeader"));
    plaintextHeaderBox->setRange(0, 96);
    plaintextHeaderBox->setSingleStep(16);
    plaintextHeaderBox->setSuffix(tr(" 字节"));
    form->addRow(tr("明文头："), plaintextHeaderBox);

    auto* saltRow = new QHBoxLayout;
    saltEdit = new QLineEdit(this);
    saltEdit->setObjectName(QStringLiteral("CipherSalt"));
    saltEdit->setPlaceholderText(tr("32 个十六进制数字"));
    // Takes 0 to 32 digits so that a salt can be typed step by step; one that is still too short
    // passes here and is left to problem().
    saltEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,32}")), saltEdit));
    saltEdit->setMinimumWidth(saltEdit->fontMetrics().horizontalAdvance(QString(34, u'0')));
    saltRandomButton = new QPushButton(tr("随机生成"), this);
    saltRandomButton->setObjectName(QStringLiteral("CipherSaltRandom"));
    saltRow->addWidget(saltEdit, 1);
    saltRow->addWidget(saltRandomButton);
    form->addRow(tr("盐："), saltRow);
    outer->addLayout(form);

    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("CipherSettingsProblem"));
    problemLabel->setWordWrap(true);
    problemLabel->setStyleSheet(QStringLiteral("color: #b00020;"));
    outer->addWidget(problemLabel);
    outer->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setObjectName(QStringLiteral("CipherSettingsOk"));
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Connected once the controls exist and are filled: the first addItem already changes a box's
    // index, and the handlers use controls created later in this constructor.
    connect(presetBox, &QComboBox::currentIndexChanged, this, [this] { presetChosen(); });
    for (QComboBox* box : {pageSizeBox, kdfAlgorithmBox, hmacAlgorithmBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { fieldsChanged(); });
    for (QSpinBox* box : {kdfIterBox, plaintextHeaderBox})
        connect(box, &QSpinBox::valueChanged, this, [this] { fieldsChanged(); });
    connect(saltEdit, &QLineEdit::textChanged, this, [this] { fieldsChanged(); });
    connect(saltRandomButton, &QPushButton::clicked, this, [this] {
        std::array<unsigned char, 16> salt{};
        randomBytes(salt);
        saltEdit->setText(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(salt.data()), salt.size()).toHex()));
    });
    setSettings(initial);
}

// The preset is selected with the handlers off and presetChosen() is called directly at the end,
// because the box signals only a change of index: its first item is already current after
// construction, so opening with that preset would otherwise leave the fields unlocked. Settings
// that match no offered preset go to 自定义, where showFields() is what fills the fields, as
// presetChosen() leaves them alone.
void CipherSettingsDialog::setSettings(const CipherSettings& settings) {
    m_pageNumberOrder = settings.hmacPageNumberOrder;
    const std::optional<::CipherPreset> preset = settings.matchingPreset();
    const bool offered =
        preset && std::find(kPresets.begin(), kPresets.end(), *preset) != kPresets.end();
    m_filling = true;
    selectData(presetBox, offered ? static_cast<int>(*preset) : kCustom);
    m_filling = false;
    showFields(settings);
    presetChosen();
}

CipherSettings CipherSettingsDialog::settings() const {
    const int preset = presetBox->currentData().toInt();
    if (preset != kCustom)
        return CipherSettings::preset(static_cast<::CipherPreset>(preset));
    CipherSettings s;
    s.pageSize = pageSizeBox->currentData().toInt();
    s.kdfIterations = kdfIterBox->value();
    s.kdfAlgorithm = static_cast<CipherAlgorithm>(kdfAlgorithmBox->currentData().toInt());
    const int hmac = hmacAlgorithmBox->currentData().toInt();
    s.hmacAlgorithm =
        hmac == kCustom ? std::nullopt : std::optional(static_cast<CipherAlgorithm>(hmac));
    s.hmacPageNumberOrder = m_pageNumberOrder;
    s.plaintextHeaderSize = plaintextHeaderBox->value();
    // Salt text left over from an earlier header is ignored once the header is 0. With a header of
    // 32 bytes and 32 digits typed, fromHex gives the 16-byte salt.
    if (s.plaintextHeaderSize > 0)
        s.plaintextHeaderSalt = QByteArray::fromHex(saltEdit->text().toLatin1());
    return s;
}

// Without m_filling, the set calls would check a mixture of old and new values. The flag ends as
// false whatever it was before, so do not call this inside another m_filling block that must go
// on.
void CipherSettingsDialog::showFields(const CipherSettings& s) {
    m_filling = true;
    selectData(pageSizeBox, s.pageSize);
    kdfIterBox->setValue(s.kdfIterations);
    selectData(kdfAlgorithmBox, static_cast<int>(s.kdfAlgorithm));
    selectData(hmacAlgorithmBox, s.hmacAlgorithm ? static_cast<int>(*s.hmacAlgorithm) : kCustom);
    plaintextHeaderBox->setValue(s.plaintextHeaderSize);
    saltEdit->setText(QString::fromLatin1(s.plaintextHeaderSalt.toHex()));
    m_filling = false;
}

void CipherSettingsDialog::presetChosen() {
    if (m_filling)
        return;
    const int preset = presetBox->currentData().toInt();
    const bool custom = preset == kCustom;
    if (!custom) {
        // A big-endian order loaded by setSettings() is given up here; 自定义 chosen afterwards
        // starts from the preset's fields with little-endian.
        m_pageNumberOrder = PageNumberOrder::LittleEndian;
        showFields(CipherSettings::preset(static_cast<::CipherPreset>(preset)));
    }
    // The salt field and its button are not in this list because they also depend on the header
    // size; fieldsChanged() sets them.
    for (QWidget* w : std::initializer_list<QWidget*>{pageSizeBox, kdfIterBox, kdfAlgorithmBox,
                                                      hmacAlgorithmBox, plaintextHeaderBox})
        w->setEnabled(custom);
    fieldsChanged();
}

void CipherSettingsDialog::fieldsChanged() {
    if (m_filling)
        return;
    const bool custom = presetBox->currentData().toInt() == kCustom;
    const bool header = plaintextHeaderBox->value() > 0;
    saltEdit->setEnabled(custom && header);
    saltRandomButton->setEnabled(custom && header);
    // Checks the very value a caller would get from settings(), so the message and OK cannot
    // disagree with it.
    const std::optional<QString> problem = settings().problem();
    problemLabel->setText(problem.value_or(QString()));
    problemLabel->setVisible(problem.has_value());
    okButton->setEnabled(!problem);
}
