# Registers a scheduled task that writes the installation database's metrics every five minutes
# into the folder windows_exporter's textfile collector reads (its default, unless
# --collector.textfile.directories names another). Run once from an elevated PowerShell:
#   powershell -ExecutionPolicy Bypass -File vekdb-metrics-task.ps1 [-Vekdb PATH] [-TextfileDir DIR]
# Remove it again with: Unregister-ScheduledTask -TaskName 'vekdb metrics' -Confirm:$false
param(
  # Where the Windows zip is unpacked: the 32-bit programs' folder.
  [string]$Vekdb = (Join-Path ${env:ProgramFiles(x86)} 'vekdb\vekdb.exe'),
  [string]$TextfileDir = (Join-Path $env:ProgramFiles 'windows_exporter\textfile_inputs')
)
$ErrorActionPreference = 'Stop'
if (-not (Test-Path -LiteralPath $Vekdb -PathType Leaf)) { throw "no vekdb.exe at $Vekdb" }
if (-not (Test-Path -LiteralPath $TextfileDir -PathType Container)) {
  throw "no folder $TextfileDir (is windows_exporter installed with the textfile collector?)"
}
# A backslash before the closing quote would escape it on the program's command line.
$folder = $TextfileDir.TrimEnd('\')
$action = New-ScheduledTaskAction -Execute $Vekdb -Argument "metrics --textfile `"$folder`""
$trigger = New-ScheduledTaskTrigger -Once -At (Get-Date) -RepetitionInterval (New-TimeSpan -Minutes 5)
# SYSTEM reads the machine-wide database and writes into Program Files.
$principal = New-ScheduledTaskPrincipal -UserId 'SYSTEM' -LogonType ServiceAccount -RunLevel Highest
$settings = New-ScheduledTaskSettingsSet -ExecutionTimeLimit (New-TimeSpan -Minutes 2) `
  -MultipleInstances IgnoreNew -StartWhenAvailable
Register-ScheduledTask -TaskName 'vekdb metrics' -Action $action -Trigger $trigger `
  -Principal $principal -Settings $settings -Force `
  -Description 'vekdb metrics --textfile for the textfile collector of windows_exporter' | Out-Null
Write-Output "Registered 'vekdb metrics': $Vekdb metrics --textfile `"$folder`" every 5 minutes."
