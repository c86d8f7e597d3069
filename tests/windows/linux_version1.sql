-- A database of the older layout (version 1), written by the sqlite3 program on the Linux side:
-- no family columns, the four indexes that the upgrade drops, vek_meta recording "1".
BEGIN;
CREATE TABLE product_installation_info ( SAPCode varchar(36), ProductVersion varchar(36), Status INT, constraint pk PRIMARY KEY (SAPCode, ProductVersion) );
CREATE TABLE package_installation_info ( SAPCode varchar(36), ProductVersion varchar(36), PackageName varchar(36), PackageVersion varchar(36), constraint pk PRIMARY KEY (SAPCode, ProductVersion, PackageName, PackageVersion) );
CREATE TABLE product_installation_meta_info ( SAPCode varchar(36), ProductVersion varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, Key) );
CREATE TABLE package_installation_meta_info ( SAPCode varchar(36), ProductVersion varchar(36), PackageName varchar(36), PackageVersion varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, PackageName, PackageVersion, Key) );
CREATE TABLE product_reference_info ( SAPCode varchar(36), ProductVersion varchar(36), ReferencingSAPCode varchar(36), ReferencingProductVersion varchar(36), Type varchar, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ReferencingSAPCode, ReferencingProductVersion) );
CREATE TABLE Package_reference_info ( PackageName varchar(36), PackageVersion varchar(36), SAPCode varchar(36), ProductVersion varchar(36), Type TEXT, constraint pk PRIMARY KEY (PackageName, PackageVersion, SAPCode, ProductVersion) );
CREATE TABLE user_action_info ( SAPCode varchar(36), ProductVersion varchar(36), Action TEXT, TimeOfAction TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, Action, TimeOfAction) );
CREATE INDEX PackageInstallationInfo_index_all ON package_installation_info (SAPCode, ProductVersion, PackageName, PackageVersion);
CREATE INDEX PackageInstallationMetaInfo_index_all ON package_installation_meta_info (SAPCode, ProductVersion, PackageName, PackageVersion, Key);
CREATE INDEX ProductInstallationInfo_index_all ON product_installation_info (SAPCode, ProductVersion);
CREATE INDEX ProductInstallationMetaInfo_index_all ON product_installation_meta_info (SAPCode, ProductVersion, Key);
CREATE TABLE vek_meta ( Key TEXT, Value TEXT, constraint pk PRIMARY KEY ( Key) );
INSERT INTO vek_meta VALUES ('schema_version', '1');
INSERT INTO vek_meta VALUES ('schema_compatibility_version', '1');

INSERT INTO product_installation_info VALUES ('ZOLD', '1.0', 2);
INSERT INTO product_installation_meta_info VALUES ('ZOLD', '1.0', 'InstallDir', 'C:\windows');
INSERT INTO package_installation_info VALUES ('ZOLD', '1.0', 'core', '1.0');
COMMIT;
