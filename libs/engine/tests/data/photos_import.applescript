on run argv
	if (count of argv) < 3 then error "Kelvara Zorva: no files to import" number -50
	set albumName to item 2 of argv
	set mediaFiles to {}
	repeat with i from 3 to (count of argv)
		set end of mediaFiles to (POSIX file (item i of argv)) as alias
	end repeat
	set importedItems to {}
	tell application "Photos"
		with timeout of 7200 seconds
			if albumName is not "" then
				set topLevel to {}
				repeat with candidate in (every album whose name is albumName)
					set candidateName to name of candidate
					set candidateParent to missing value
					try
						set candidateParent to parent of candidate
					on error errText number errNum
						-- no parent folder: the album is at the top level
						if {-1728, -2763} does not contain errNum then error errText number errNum
					end try
					considering case
						set sameName to (candidateName is albumName)
					end considering
					if sameName and candidateParent is missing value then set end of topLevel to contents of candidate
				end repeat
				if (count of topLevel) > 1 then error "Kelvara Zorva: several top-level albums have this name" number 23601
				if (count of topLevel) is 1 then
					set targetAlbum to item 1 of topLevel
				else
					set targetAlbum to make new album named albumName
				end if
			end if
			try
				if albumName is "" then
					set importedItems to import mediaFiles skip check duplicates false
				else
					set importedItems to import mediaFiles into targetAlbum skip check duplicates false
				end if
			on error errText number errNum
				-- -2763: Photos returned nothing (it imported nothing); anything else is a real error
				if errNum is not -2763 then error errText number errNum
			end try
		end timeout
	end tell
	try
		if importedItems is missing value then set importedItems to {}
	on error
		set importedItems to {}
	end try
	set mediaIds to {}
	tell application "Photos"
		repeat with mediaItem in importedItems
			set end of mediaIds to (id of mediaItem)
		end repeat
	end tell
	set AppleScript's text item delimiters to linefeed
	set output to mediaIds as text
	set AppleScript's text item delimiters to ""
	return output
end run