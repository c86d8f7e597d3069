-- A machine-wide database as a writer on the Linux side leaves it: the current layout, written
-- by the sqlite3 program, with texts in UTF-8 and install directories as Windows paths.
BEGIN;
CREATE TABLE product_installation_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Status INT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily) );
CREATE TABLE package_installation_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), PackageName varchar(36), PackageVersion varchar(36), constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion) );
CREATE TABLE product_installation_meta_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, Key) );
CREATE TABLE package_installation_meta_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), PackageName  varchar(36), PackageVersion varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion, Key) );
CREATE TABLE product_reference_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), ReferencingSAPCode varchar(36), ReferencingProductVersion varchar(36), ReferencingProcessorFamily varchar(36), Type varchar, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, ReferencingSAPCode, ReferencingProductVersion, ReferencingProcessorFamily) );
CREATE TABLE Package_reference_info ( PackageName varchar(36), PackageVersion varchar(36), SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Type TEXT,  constraint pk PRIMARY KEY (PackageName, PackageVersion, SAPCode, ProductVersion, ProcessorFamily) );
CREATE TABLE user_action_info ( SAPCode varchar(36), ProductVersion varchar(36) , ProcessorFamily varchar(36), Action TEXT, TimeOfAction TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, Action, TimeOfAction) );
CREATE TABLE vek_meta ( Key TEXT, Value TEXT, constraint pk PRIMARY KEY ( Key) );
INSERT INTO vek_meta VALUES ('schema_version', '2');
INSERT INTO vek_meta VALUES ('schema_compatibility_version', '1');

-- ZSUITE 1.0 (64-bit) uses ZLIB 2.1 (32-bit), which nothing else uses; ZTOOL stands alone.
INSERT INTO product_installation_info VALUES ('ZSUITE', '1.0', '64Bit', 3);
INSERT INTO product_installation_info VALUES ('ZLIB', '2.1', '32Bit', 1);
INSERT INTO product_installation_info VALUES ('ZTOOL', '5.0', '32Bit', NULL);
INSERT INTO product_reference_info VALUES ('ZLIB', '2.1', '32Bit', 'ZSUITE', '1.0', '64Bit', 'dependency');

INSERT INTO product_installation_meta_info VALUES ('ZSUITE', '1.0', '64Bit', 'Name', 'Zarbo Ärger Suite');
INSERT INTO product_installation_meta_info VALUES ('ZSUITE', '1.0', '64Bit', 'InstallDir', 'C:\Program Files\Zarbo Test\Ünits');
INSERT INTO product_installation_meta_info VALUES ('ZLIB', '2.1', '32Bit', 'InstallDir', 'C:\Program Files\Zarbo Test\Gone');
INSERT INTO product_installation_meta_info VALUES ('ZTOOL', '5.0', '32Bit', 'InstallDir', 'C:\windows');

INSERT INTO package_installation_info VALUES ('ZSUITE', '1.0', '64Bit', 'core', '1.0');
INSERT INTO package_installation_info VALUES ('ZSUITE', '1.0', '64Bit', 'help', '1.0');
INSERT INTO package_installation_info VALUES ('ZLIB', '2.1', '32Bit', 'runtime', '2.1');
INSERT INTO package_installation_info VALUES ('ZTOOL', '5.0', '32Bit', 'cli', '5.0');

INSERT INTO user_action_info VALUES ('ZSUITE', '1.0', '64Bit', 'install', '2024-01-01T00:00:00');
COMMIT;
