/*
 * A dialog that edits a TIFFOptions record held by reference: sample format, compression, planar
 * organization, three text fields and whether to embed an ICC profile. On each show, FormShow
 * copies the format fields into a private working copy, fills the controls and sets changedCount
 * to zero. The click handlers then change only working and count changes. Apply writes working and
 * the memo texts back to options, but only when changedCount is nonzero, so Apply must follow a
 * showing. The memos are read directly at Apply time rather than through working.
 */
#include "windows/dialogs/TIFFOptionsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ICCProfile.h"
#include "platform/PlainText.h"
#include "windows/image/ImageWindow_ICM.h"
#include "windows/main/MainWindow.h"

namespace
{

// Creates a named child widget. It sets the caption only when the type has a setText taking a
// QString, so a QFrame or QPlainTextEdit gets no caption. A null caption, the default, skips the
// call even when setText exists.
template <typename T> T* Make( QWidget* parent, const char* name, const QString& caption = QString() )
{
   T* w = new T( parent );
   w->setObjectName( name );
   if constexpr ( requires { w->setText( caption ); } )
      if ( !caption.isNull() )
         w->setText( caption );
   return w;
}

// The memos show line breaks as the editor's own; the record keeps them as single carriage returns.
QString ShownText( const std::string& text )
{
   QString s = QString::fromStdString( text );
   // CRLF pairs are replaced before lone CRs, so "a\r\nb\rc" becomes "a\nb\nc" and not
   // "a\n\nb\nc".
   s.replace( "\r\n", "\n" );
   s.replace( '\r', '\n' );
   return s;
}

std::string StoredText( const QPlainTextEdit* memo )
{
   QString s = memo->toPlainText();
   // Each editor line break becomes one CR, so a CRLF read in by ShownText is stored back as a
   // single CR.
   s.replace( '\n', '\r' );
   return s.toStdString();
}

} // namespace

TTIFFFileOptionsDialog::TTIFFFileOptionsDialog( QWidget* owner, TImageWindow* window, TIFFOptions& options )
    : TProcessingDialog( owner ), window( window ), options( options )
{
   setObjectName( "TIFFFileOptionsDialog" );
   setWindowTitle( "TIFF Options" );

   SampleSize_Panel = Make<QFrame>( this, "SampleSize_Panel" );
   SampleSize_Panel->setFrameShape( QFrame::StyledPanel );
   SampleSizeCaption_Panel =
       Make<platform::PlainLabel>( SampleSize_Panel, "SampleSizeCaption_Panel", "  Sample Format" );
   _8Bits_RadioButton = Make<QRadioButton>( SampleSize_Panel, "_8Bits_RadioButton", "8-bit unsigned integer" );
   _16Bits_RadioButton = Make<QRadioButton>( SampleSize_Panel, "_16Bits_RadioButton", "16-bit unsigned integer" );
   _32Bits_RadioButton = Make<QRadioButton>( SampleSize_Panel, "_32Bits_RadioButton", "32-bit unsigned integer" );
   IEEE32FP_RadioButton = Make<QRadioButton>( SampleSize_Panel, "IEEE32FP_RadioButton", "32-bit IEEE floating point" );
   auto* sampleLayout = new QVBoxLayout( SampleSize_Panel );
   for ( QWidget* w : std::initializer_list<QWidget*>{ SampleSizeCaption_Panel, _8Bits_RadioButton, _16Bits_RadioButton,
                                                       _32Bits_RadioButton, IEEE32FP_RadioButton } )
      sampleLayout->addWidget( w );

   Compression_Panel = Make<QFrame>( this, "Compression_Panel" );
   Compression_Panel->setFrameShape( QFrame::StyledPanel );
   CompressionCaption_Panel =
       Make<platform::PlainLabel>( Compression_Panel, "CompressionCaption_Panel", "  Compression" );
   CompressionNone_RadioButton = Make<QRadioButton>( Compression_Panel, "CompressionNone_RadioButton", "None" );
   CompressionZIP_RadioButton = Make<QRadioButton>( Compression_Panel, "CompressionZIP_RadioButton", "ZIP" );
   CompressionLZW_RadioButton =
      Make<QRadioButton>( Compression_Panel, "CompressionLZW_RadioButton", "LZW --- discouraged" );
   CompressionLZW_RadioButton->setToolTip( "LZW not recommended due to Unisys patent policy." );
   PlanarOrganization_CheckBox = Make<QCheckBox>( Compression_Panel, "PlanarOrganization_CheckBox", "Planar organization" );
   auto* compressionLayout = new QVBoxLayout( Compression_Panel );
   for ( QWidget* w : std::initializer_list<QWidget*>{ CompressionCaption_Panel, CompressionNone_RadioButton,
                                                       CompressionZIP_RadioButton, CompressionLZW_RadioButton,
                                                       PlanarOrganization_CheckBox } )
      compressionLayout->addWidget( w );

   // Radio buttons of one panel exclude each other by their parent; the groups make that explicit.
   auto* sampleGroup = new QButtonGroup( this );
   for ( QRadioButton* b : { _8Bits_RadioButton, _16Bits_RadioButton, _32Bits_RadioButton, IEEE32FP_RadioButton } )
      sampleGroup->addButton( b );
   auto* compressionGroup = new QButtonGroup( this );
   for ( QRadioButton* b : { CompressionNone_RadioButton, CompressionZIP_RadioButton, CompressionLZW_RadioButton } )
      compressionGroup->addButton( b );

   // Builds a caption label and a memo and writes both pointers into the members passed by
   // reference. Each memo has a fixed height of 60 pixels and a vertical scroll bar that is always
   // shown. Its textChanged signal feeds EditChange.
   auto memo = [this]( QLabel*& caption, const char* captionName, const QString& text, QPlainTextEdit*& edit,
                       const char* editName )
   {
      caption = Make<platform::PlainLabel>( this, captionName, text );
      edit = Make<QPlainTextEdit>( this, editName );
      edit->setVerticalScrollBarPolicy( Qt::ScrollBarAlwaysOn );
      edit->setFixedHeight( 60 );
      // The lambda captures the pointer value held in the member at connect time, so each memo
      // reports itself.
      connect( edit, &QPlainTextEdit::textChanged, this, [this, edit] { EditChange( edit ); } );
   };
   memo( ImageDescriptionCaption_Panel, "ImageDescriptionCaption_Panel", " Image Description", ImageDescription_Memo,
         "ImageDescription_Memo" );
   memo( ImageCopyrightCaption_Panel, "ImageCopyrightCaption_Panel", " Image Copyright", ImageCopyright_Memo,
         "ImageCopyright_Memo" );
   memo( SoftwareDescriptionCaption_Panel, "SoftwareDescriptionCaption_Panel", " Software Description",
         SoftwareDescription_Memo, "SoftwareDescription_Memo" );

   EmbedICCProfile_CheckBox = Make<QCheckBox>( this, "EmbedICCProfile_CheckBox", "Embed ICC Profile" );
   OK_SpeedButton = Make<QPushButton>( this, "OK_SpeedButton", "OK" );
   Cancel_SpeedButton = Make<QPushButton>( this, "Cancel_SpeedButton", "Cancel" );
   // Neither button is default or auto-default, so pressing Return in the dialog presses neither
   // of them.
   for ( QPushButton* b : { OK_SpeedButton, Cancel_SpeedButton } )
   {
      b->setAutoDefault( false );
      b->setDefault( false );
   }

   // clicked is emitted only for user clicks, not for setChecked. The refill in FormShow therefore
   // runs none of these handlers.
   connect( _8Bits_RadioButton, &QRadioButton::clicked, this, &TTIFFFileOptionsDialog::_8Bits_RadioButtonClick );
   connect( _16Bits_RadioButton, &QRadioButton::clicked, this, &TTIFFFileOptionsDialog::_16Bits_RadioButtonClick );
   connect( _32Bits_RadioButton, &QRadioButton::clicked, this, &TTIFFFileOptionsDialog::_32Bits_RadioButtonClick );
   connect( IEEE32FP_RadioButton, &QRadioButton::clicked, this, &TTIFFFileOptionsDialog::IEEE32FP_RadioButtonClick );
   connect( CompressionNone_RadioButton, &QRadioButton::clicked, this,
            &TTIFFFileOptionsDialog::CompressionNone_RadioButtonClick );
   connect( CompressionZIP_RadioButton, &QRadioButton::clicked, this,
            &TTIFFFileOptionsDialog::CompressionZIP_RadioButtonClick );
   connect( CompressionLZW_RadioButton, &QRadioButton::clicked, this,
            &TTIFFFileOptionsDialog::CompressionLZW_RadioButtonClick );
   connect( PlanarOrganization_CheckBox, &QCheckBox::clicked, this,
            &TTIFFFileOptionsDialog::PlanarOrganization_CheckBoxClick );
   connect( EmbedICCProfile_CheckBox, &QCheckBox::clicked, this,
            &TTIFFFileOptionsDialog::EmbedICCProfile_CheckBoxClick );

   auto* top = new QHBoxLayout;
   top->addWidget( SampleSize_Panel );
   top->addWidget( Compression_Panel );
   auto* buttons = new QHBoxLayout;
   buttons->addWidget( EmbedICCProfile_CheckBox );
   buttons->addStretch( 1 );
   buttons->addWidget( OK_SpeedButton );
   buttons->addWidget( Cancel_SpeedButton );
   auto* layout = new QVBoxLayout( this );
   layout->addLayout( top );
   for ( QWidget* w : std::initializer_list<QWidget*>{ ImageDescriptionCaption_Panel, ImageDescription_Memo,
                                                       ImageCopyrightCaption_Panel, ImageCopyright_Memo,
                                                       SoftwareDescriptionCaption_Panel, SoftwareDescription_Memo } )
      layout->addWidget( w );
   layout->addLayout( buttons );
}

void TTIFFFileOptionsDialog::showEvent( QShowEvent* event )
{
   // The base showEvent runs first, then the controls are refilled from options.
   TProcessingDialog::showEvent( event );
   FormShow();
}

void TTIFFFileOptionsDialog::FormShow()
{
   TMainWindow::ControlUpdateGuard guard;
   // A floating-point record is forced to 32 bits in the caller's options itself, because IEEE32FP
   // is the only float format offered.
   if ( options.floatingPoint )
      options.bitsPerSample = 32;
   // working is reset before the copy, so fields not copied here keep their defaults. The text
   // fields live only in the memos.
   working = TIFFOptions();
   working.bitsPerSample = options.bitsPerSample;
   working.floatingPoint = options.floatingPoint;
   working.compression = options.compression;
   working.planar = options.planar;
   working.metricResolution = options.metricResolution;
   working.xResolution = options.xResolution;
   working.yResolution = options.yResolution;

   // A bitsPerSample other than 8, 16 or 32 leaves every sample radio unchecked. An unknown
   // compression value does the same for the compression radios.
   _8Bits_RadioButton->setChecked( working.bitsPerSample == 8 );
   _16Bits_RadioButton->setChecked( working.bitsPerSample == 16 );
   _32Bits_RadioButton->setChecked( working.bitsPerSample == 32 && !working.floatingPoint );
   IEEE32FP_RadioButton->setChecked( working.floatingPoint );
   CompressionNone_RadioButton->setChecked( working.compression == TIFFOptions::NoCompression );
   CompressionZIP_RadioButton->setChecked( working.compression == TIFFOptions::ZIPCompression );
   CompressionLZW_RadioButton->setChecked( working.compression == TIFFOptions::LZWCompression );
   PlanarOrganization_CheckBox->setChecked( working.planar );
   // Filling the memos can emit textChanged. The reset of changedCount below discards anything
   // counted during the refill.
   ImageDescription_Memo->setPlainText( ShownText( options.description ) );
   ImageCopyright_Memo->setPlainText( ShownText( options.copyright ) );
   SoftwareDescription_Memo->setPlainText( ShownText( options.software ) );

   // The check box state comes from the image window, not from options.embedICCProfile. working
   // then copies whatever state the box ends up with.
   SetupEmbedICCProfileCheckBox( EmbedICCProfile_CheckBox, window );
   working.embedICCProfile = EmbedICCProfile_CheckBox->isChecked();
   changedCount = 0;
   SampleSize_Panel->setFocus();
}

void TTIFFFileOptionsDialog::SetSampleFormat( int32_t bits, bool isFloat )
{
   // Choosing the format already in working counts no change. For example, clicking 16-bit while
   // working is already 16-bit integer leaves changedCount as it was.
   if ( working.bitsPerSample == bits && working.floatingPoint == isFloat )
      return;
   working.bitsPerSample = bits;
   working.floatingPoint = isFloat;
   ++changedCount;
}

void TTIFFFileOptionsDialog::_8Bits_RadioButtonClick()
{
   SetSampleFormat( 8, false );
}

void TTIFFFileOptionsDialog::_16Bits_RadioButtonClick()
{
   SetSampleFormat( 16, false );
}

void TTIFFFileOptionsDialog::_32Bits_RadioButtonClick()
{
   SetSampleFormat( 32, false );
}

void TTIFFFileOptionsDialog::IEEE32FP_RadioButtonClick()
{
   SetSampleFormat( 32, true );
}

void TTIFFFileOptionsDialog::SetCompression( int32_t compression )
{
   // Unlike SetSampleFormat, this counts every click, including a click on the compression already
   // chosen.
   working.compression = compression;
   ++changedCount;
}

void TTIFFFileOptionsDialog::CompressionNone_RadioButtonClick()
{
   SetCompression( TIFFOptions::NoCompression );
}

void TTIFFFileOptionsDialog::CompressionZIP_RadioButtonClick()
{
   SetCompression( TIFFOptions::ZIPCompression );
}

void TTIFFFileOptionsDialog::CompressionLZW_RadioButtonClick()
{
   SetCompression( TIFFOptions::LZWCompression );
}

void TTIFFFileOptionsDialog::PlanarOrganization_CheckBoxClick()
{
   working.planar = PlanarOrganization_CheckBox->isChecked();
   // Each click counts, so checking and then unchecking the box gives changedCount 2 even though
   // the net state is unchanged. Apply still writes.
   ++changedCount;
}

void TTIFFFileOptionsDialog::EmbedICCProfile_CheckBoxClick()
{
   working.embedICCProfile = EmbedICCProfile_CheckBox->isChecked();
   ++changedCount;
}

void TTIFFFileOptionsDialog::EditChange( QPlainTextEdit* memo )
{
   // Only changes that leave the document marked modified are counted.
   if ( memo->document()->isModified() )
      ++changedCount;
}

void TTIFFFileOptionsDialog::Apply()
{
   // With no counted change, nothing is written, including the memo texts.
   if ( changedCount == 0 )
      return;
   // The resolution fields copied into working are not written back here, so options keeps its own
   // resolution values.
   options.bitsPerSample = working.bitsPerSample;
   options.floatingPoint = working.floatingPoint;
   options.compression = working.compression;
   options.planar = working.planar;
   options.description = StoredText( ImageDescription_Memo );
   options.copyright = StoredText( ImageCopyright_Memo );
   options.software = StoredText( SoftwareDescription_Memo );
   options.embedICCProfile = working.embedICCProfile;
}
