/*
 * Decides what becomes of an image's ICC profile at load time, following the colour management
 * settings. An embedded profile is opened and checked for validity and colour space, then compared
 * with the default profile by description. A missing profile goes through the missing-profile
 * policy instead. When a policy is 0, a dialog asks the user. Results go back through the
 * reference arguments: the profile is kept, replaced, copied from the default or reset,
 * colorManagementOn may be cleared, and converted is set after a conversion. A cancelled dialog
 * throws ProcessRefusal.
 */
#include "windows/image/ICCProfilePolicy.h"

#include <QString>

#include <lcms2.h>

#include "classlib/Exception.h"
#include "classlib/Image.h"
#include "classlib/QuotedText.h"
#include "platform/ColorManagementSettings.h"
#include "platform/DialogRunner.h"
#include "platform/ICCProfile.h"
#include "platform/Prompter.h"
#include "process/Process.h"
#include "windows/dialogs/MissingProfileDialog.h"
#include "windows/dialogs/ProfileMismatchDialog.h"
#include "windows/main/Application.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ProcessingStatusDialog.h"

namespace
{

// Closes the opened embedded profile on every way out, including the throw from Cancel and
// exceptions from the conversion.
struct HandleCloser
{
   ICCProfileHandle profile = nullptr;
   ~HandleCloser() { CloseICCProfile( profile ); }
};

struct MonitorScope
{
   explicit MonitorScope( qor::Image& image ) : image( image )
   {
      image.Status().SetCallback( &TProcessingStatusDialog::ProgressCallback, &StatusDialog() );
   }
   // Detaching in the destructor stops progress reports to the status dialog even when
   // ICMTransformImage throws.
   ~MonitorScope() { image.Status().SetCallback( nullptr, nullptr ); }
   qor::Image& image;
};

[[noreturn]] void Cancel()
{
   // The refusal carries an empty message.
   throw ProcessRefusal( std::string() );
}

} // namespace

void ApplyICCProfilePolicy( qor::Image& image, const std::string& path, std::unique_ptr<std::vector<uint8_t>>& profile,
                            bool& colorManagementOn, bool& converted )
{
   const ColorManagementSettingsRecord& s = ColorManagementSettings;
   const bool gray = image.GetColorSpace() == qor::ColorSpace::Gray;
   ICCProfileHandle defaultProfile = gray ? s.defaultGrayProfile : s.defaultRGBProfile;
   const std::vector<uint8_t>* defaultData = gray ? s.defaultGrayProfileData.get() : s.defaultRGBProfileData.get();

   if ( profile != nullptr )
   {
      // A null handle means the embedded bytes could not be opened as a profile.
      HandleCloser embedded{ OpenICCProfileDataReadWrite( *profile ) };
      if ( embedded.profile == nullptr )
      {
         profile.reset();
         platform::ShowMessage( platform::Icon::Information, ApplicationTitle(),
                                "The embedded ICC profile is invalid and has been discarded:\n  " +
                                    QString::fromStdString( path ) );
         return;
      }
      const std::string description = GetICCProfileDescription( embedded.profile );
      const uint32_t space = uint32_t( cmsGetColorSpace( embedded.profile ) );
      // An RGB profile is accepted for any image, a Gray profile only for a Gray image: a Gray
      // profile on an RGB image, or a profile of any other space, is discarded.
      if ( space != ICCSignatureRGB && ( !gray || space != ICCSignatureGray ) )
      {
         profile.reset();
         platform::ShowMessage( platform::Icon::Information, ApplicationTitle(),
                                "The embedded ICC profile " + QString::fromStdString( qor::QuotedText( description ) ) +
                                    " does not fit the color space of the image and has been discarded:\n  " +
                                    QString::fromStdString( path ) );
         return;
      }
      const std::string defaultDescription = GetICCProfileDescription( defaultProfile );
      // Equal descriptions count as a match, and the profile and flags are left unchanged.
      if ( description == defaultDescription )
         return;
      int choice = s.OnProfileMismatch;
      if ( choice == 0 )
      {
         TProfileMismatchDialog dialog( MainWindow, path, description, defaultDescription );
         if ( platform::DialogRunner::exec( dialog ) != QDialog::Accepted )
            Cancel();
         choice = dialog.choice;
      }
      switch ( choice )
      {
      case 2:
         try
         {
            MonitorScope monitor( image );
            // The transform may return the image itself or a new image; a new one is moved into
            // the image and then freed by the unique_ptr.
            qor::Image* result = ICMTransformImage( image, defaultProfile, embedded.profile, s.DefaultRenderingIntent );
            if ( result != &image )
            {
               std::unique_ptr<qor::Image> owned( result );
               image.Transfer( *owned );
            }
            const std::vector<uint8_t>* target =
                image.GetColorSpace() == qor::ColorSpace::Gray ? s.defaultGrayProfileData.get() : s.defaultRGBProfileData.get();
            // The profile becomes a copy of the default for the colour space the image has after
            // conversion, or null when no default data is loaded.
            profile = target != nullptr ? CopyICCProfileData( *target ) : nullptr;
            converted = true;
         }
         catch ( const qor::GenericException& x )
         {
            // On failure only a warning is shown, and converted stays as it was.
            platform::ShowMessage( platform::Icon::Warning, ApplicationTitle(), QString::fromStdString( x.ErrorText() ) );
         }
         break;
      case 3:
         // Choice 3 drops the embedded profile, choice 4 keeps it but turns colour management off,
         // and any other choice keeps it unchanged.
         profile.reset();
         break;
      case 4:
         colorManagementOn = false;
         break;
      default:
         break;
      }
      return;
   }

   int choice = s.OnMissingProfile;
   if ( choice == 0 )
   {
      TMissingProfileDialog dialog( MainWindow, path, GetICCProfileDescription( defaultProfile ), 2 );
      if ( platform::DialogRunner::exec( dialog ) != QDialog::Accepted )
         Cancel();
      choice = dialog.choice;
   }
   // Choice 1 assigns the default profile and choice 3 turns colour management off; any other
   // choice leaves the image untagged.
   if ( choice == 1 )
   {
      // Without a loaded default there is nothing to assign: the image stays untagged.
      if ( defaultData != nullptr )
         profile = CopyICCProfileData( *defaultData );
   }
   else if ( choice == 3 )
      colorManagementOn = false;
}
